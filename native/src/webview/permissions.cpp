/*
 * Decides whether a page's call may be routed: the denied list, then allowed grants by origin and
 * window-label glob.
 */
#include "webview/permissions.hpp"

#include <fmt/format.h>

namespace velloscape::webview {

bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with one backtrack point: linear enough for labels.
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    // Trace "a*c" against "abdc": 'a' matches; '*' records star 1, resume 1; 'c' fails on 'b' and
    // 'd', each time retrying one label character later; 'c' matches the last character.
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p, ++l;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match nothing, so "main*" matches "main".
  return p == pattern.size();
}

bool is_granted(const GrantTable& table, std::string_view command, bool local_origin,
                std::string_view window_label) {
  if (table.denied.find(command) != table.denied.end()) return false;
  auto found = table.allowed.find(command);
  if (found == table.allowed.end()) return false;
  for (const Grant& grant : found->second) {
    // Grants that are not local are skipped, and so are all grants for a non-local origin.
    if (!grant.local || !local_origin) continue;
    for (const std::string& pattern : grant.window_patterns) {
      if (label_matches(pattern, window_label)) return true;
    }
  }
  return false;
}

std::string refusal_text(std::string_view command) {
  return fmt::format("Command {} not allowed by ACL", command);
}

std::optional<std::string> check_call(const GrantTable& table, std::string_view command,
                                      bool local_origin, std::string_view window_label) {
  // With is_granted matching only local pages, every call from a non-local origin is refused;
  // local calls to the program's own names skip the table.
  bool applies = command.starts_with("plugin:") || !local_origin;
  if (!applies || is_granted(table, command, local_origin, window_label)) return std::nullopt;
  return refusal_text(command);
}

}  // namespace velloscape::webview
