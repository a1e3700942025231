/*
 * Implements the path rules for POSIX paths as pure text work over string views, with one shared
 * instance handed out by posix_path_rules. Two private helpers carry most of it: split cuts a path
 * into its non-empty parts, and last_part finds the final part past any trailing slashes. basename
 * and extname build on last_part, join and resolve assemble a string and pass it through
 * normalize, and dirname and is_within scan the text directly.
 */
#include "webview/commands/path_rules.hpp"

#include <vector>

namespace velloscape::webview::commands {

namespace {

class PosixPathRules final : public PathRules {
 public:
  std::string basename(std::string_view path,
                       std::optional<std::string_view> suffix) const override {
    std::string_view name = last_part(path);
    // The suffix is cut only from a longer name, so ".txt" with the suffix ".txt" stays ".txt"; an
    // empty suffix cuts nothing.
    if (suffix && !suffix->empty() && name.size() > suffix->size() && name.ends_with(*suffix)) {
      name.remove_suffix(suffix->size());
    }
    return std::string(name);
  }

  std::string dirname(std::string_view path) const override {
    if (path.empty()) return ".";
    bool absolute = path.front() == '/';
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return "/";  // only separators
    std::size_t slash = path.find_last_of('/', end);
    if (slash == std::string_view::npos) return ".";
    // Skipping the slashes before the last part finds the parent's end: "a//b" gives slash 2 and
    // parent_end 0, so "a"; when none are left, the parent is the root or nothing.
    std::size_t parent_end = path.find_last_not_of('/', slash);
    if (parent_end == std::string_view::npos) return absolute ? "/" : ".";
    return std::string(path.substr(0, parent_end + 1));
  }

  std::string extname(std::string_view path) const override {
    std::string_view name = last_part(path);
    std::size_t dot = name.rfind('.');
    // The last dot wins: "a.b.c" gives ".c" and "a." gives ".".
    if (dot == std::string_view::npos || dot == 0) return "";
    // "..": a name of dots only has no extension.
    if (name.find_first_not_of('.') == std::string_view::npos) return "";
    return std::string(name.substr(dot));
  }

  bool is_absolute(std::string_view path) const override {
    return !path.empty() && path.front() == '/';
  }

  std::string join(std::span<const std::string> parts) const override {
    std::string joined;
    for (const auto& part : parts) {
      if (part.empty()) continue;
      if (!joined.empty()) joined += '/';
      joined += part;
    }
    return normalize(joined);
  }

  std::string normalize(std::string_view path) const override {
    if (path.empty()) return ".";
    bool absolute = path.front() == '/';
    std::vector<std::string_view> kept;
    for (std::string_view part : split(path)) {
      if (part == ".") continue;
      if (part == "..") {
        // A kept ".." is not cancelled by the next one, so "../.." stays as two steps up.
        if (!kept.empty() && kept.back() != "..") {
          kept.pop_back();
        } else if (!absolute) {
          kept.push_back(part);  // a relative path keeps the ".." it cannot apply
        }
        continue;  // above the root is the root
      }
      kept.push_back(part);
    }
    std::string normal = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i) normal += '/';
      normal += kept[i];
    }
    // Only a relative path that cancels out fully is empty here, such as "a/..", which gives ".".
    return normal.empty() ? "." : normal;
  }

  std::string resolve(std::span<const std::string> parts,
                      std::string_view working_folder) const override {
    std::string resolved;
    bool absolute = false;
    // Scanning stops after the first absolute part from the right: ["a", "/b", "c"] builds "/b/c",
    // and "a" is never read.
    for (auto part = parts.rbegin(); part != parts.rend() && !absolute; ++part) {
      if (part->empty()) continue;
      resolved = resolved.empty() ? *part : *part + "/" + resolved;
      absolute = is_absolute(*part);
    }
    if (!absolute)
      resolved = std::string(working_folder) + (resolved.empty() ? "" : "/" + resolved);
    if (!is_absolute(resolved)) resolved = "/" + resolved;  // a working folder is always absolute
    return normalize(resolved);
  }

  bool is_within(std::string_view folder, std::string_view path) const override {
    // The check is plain text on already normalised paths: folder "/a" holds "/a/b" but not "/ab",
    // whose rest "b" follows no separator; folder "/" holds every absolute path.
    if (!path.starts_with(folder)) return false;
    std::string_view rest = path.substr(folder.size());
    return rest.empty() || rest.front() == '/' || folder.ends_with('/');
  }

 private:
  static std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Running to path.size() inclusive also cuts the text after the last slash; empty pieces from
    // repeated or edge slashes are never kept.
    while (start <= path.size()) {
      std::size_t slash = path.find('/', start);
      if (slash == std::string_view::npos) slash = path.size();
      if (slash > start) parts.push_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    return parts;
  }

  static std::string_view last_part(std::string_view path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return {};
    std::size_t slash = path.find_last_of('/', end);
    std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    return path.substr(begin, end + 1 - begin);
  }
};

}  // namespace

const PathRules& posix_path_rules() {
  // Built once, on the first call, and shared by every caller.
  static const PosixPathRules rules;
  return rules;
}

}  // namespace velloscape::webview::commands
