/*
 * Parses shortcut text such as "CmdOrCtrl+shift+a" into modifier flags plus one canonical key
 * name, and writes an Accelerator back as text. The text splits on '+'. Every part but the last
 * must be a modifier name, matched case-insensitively, and the last part goes through
 * canonical_key. to_string emits modifiers in the fixed order Ctrl, Shift, Alt, Super, so
 * "shift+ctrl+a" comes back as "Ctrl+Shift+A".
 */
#include "webview/commands/accelerator.hpp"

#include "platform/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace velloscape::webview::commands {

namespace {

// Key names the page may write (lower case), and the canonical name of each.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> named_keys = {{
    {"space", "Space"},
    {"tab", "Tab"},
    {"enter", "Enter"},
    {"return", "Enter"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"up", "Up"},
    {"arrowup", "Up"},
    {"down", "Down"},
    {"arrowdown", "Down"},
    {"left", "Left"},
    {"arrowleft", "Left"},
    {"right", "Right"},
    {"arrowright", "Right"},
    {"plus", "Plus"},
    {"minus", "-"},
    {"comma", ","},
    {"period", "."},
}};

// Single characters accepted as written, besides letters and digits. '+' is not among them and has
// to be spelled "plus".
constexpr std::string_view punctuation = "=-,./;'[]\\`";

// name is never empty here, because parse_accelerator rejects an empty key first; folded.front()
// below relies on that.
std::optional<std::string> canonical_key(std::string_view name) {
  if (name.size() == 1) {
    const char c = name.front();
    if (platform::ascii::is_letter(c)) return std::string(1, platform::ascii::to_upper(c));
    if (platform::ascii::is_digit(c) || punctuation.find(c) != std::string_view::npos)
      return std::string(name);
    return std::nullopt;
  }
  std::string folded = platform::ascii::lowercase(name);
  // Function keys run from "f1" to "f24" in any case. A size of at most 3 allows two digits, and
  // the folded[1] test refuses a leading zero, so "f0", "f05" and "f25" are unknown keys. A name
  // such as "fx" fails the digit test and falls through to the table.
  if (folded.size() <= 3 && folded.front() == 'f' &&
      std::all_of(folded.begin() + 1, folded.end(), platform::ascii::is_digit)) {
    int number = std::stoi(folded.substr(1));
    if (number >= 1 && number <= 24 && folded[1] != '0') return fmt::format("F{}", number);
    return std::nullopt;
  }
  for (const auto& [written, canonical] : named_keys) {
    if (folded == written) return std::string(canonical);
  }
  return std::nullopt;
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  auto invalid = [&](std::string_view why) {
    return std::unexpected(fmt::format("invalid accelerator `{}`: {}", text, why));
  };
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Every '+' splits the text, so "Ctrl+" ends in an empty key and "Ctrl++" has an empty middle
  // part. Text without '+' is one part: the key alone.
  for (;;) {
    std::size_t plus = text.find('+', start);
    parts.push_back(
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Accelerator accelerator;
  // Repeating a modifier just sets its flag again. CmdOrCtrl and all its spellings map to control.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string modifier = platform::ascii::lowercase(parts[i]);
    if (modifier == "ctrl" || modifier == "control" || modifier == "cmdorctrl" ||
        modifier == "cmdorcontrol" || modifier == "commandorcontrol" ||
        modifier == "commandorctrl") {
      accelerator.control = true;
    } else if (modifier == "shift") {
      accelerator.shift = true;
    } else if (modifier == "alt" || modifier == "option") {
      accelerator.alt = true;
    } else if (modifier == "super" || modifier == "meta" || modifier == "cmd" ||
               modifier == "command") {
      accelerator.super = true;
    } else if (modifier.empty()) {
      return invalid("an empty part between two \"+\"");
    } else {
      return invalid(fmt::format("unknown modifier `{}`", parts[i]));
    }
  }
  std::string_view key = parts.back();
  if (key.empty()) return invalid("it names no key");
  auto canonical = canonical_key(key);
  if (!canonical) return invalid(fmt::format("unknown key `{}`", key));
  accelerator.key = std::move(*canonical);
  return accelerator;
}

std::string to_string(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.control) text += "Ctrl+";
  if (accelerator.shift) text += "Shift+";
  if (accelerator.alt) text += "Alt+";
  if (accelerator.super) text += "Super+";
  return text + accelerator.key;
}

}  // namespace velloscape::webview::commands
