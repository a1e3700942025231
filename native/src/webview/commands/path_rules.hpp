#pragma once
// Path operations on text, by the platform's path rules. The page calls them
// as "plugin:path|…". They touch no file: "resolve" takes the working folder as
// an argument. The rules follow those that the page's own scripts know from
// Node's path module, so a path reads the same on both sides.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velloscape::webview::commands {

class PathRules {
 public:
  virtual ~PathRules() = default;
  // The last part of the path, trailing separators ignored; without `suffix`
  // when the part ends with it and is longer ("/a/b.txt", ".txt" -> "b").
  virtual std::string basename(std::string_view path,
                               std::optional<std::string_view> suffix) const = 0;
  // Everything before the last part ("/a/b" -> "/a", "a" -> ".", "/" -> "/").
  virtual std::string dirname(std::string_view path) const = 0;
  // The last part's extension from its last dot, dot included; "" when it has
  // none or the dot leads the name (".bashrc").
  virtual std::string extname(std::string_view path) const = 0;
  virtual bool is_absolute(std::string_view path) const = 0;
  // The parts joined with the separator, then normalised; "." for nothing.
  virtual std::string join(std::span<const std::string> parts) const = 0;
  // Repeated separators folded, "." parts dropped, ".." parts applied; "" is ".".
  virtual std::string normalize(std::string_view path) const = 0;
  // An absolute path: the parts from right to left until one is absolute, in
  // front of them `working_folder`, normalised, with no trailing separator.
  virtual std::string resolve(std::span<const std::string> parts,
                              std::string_view working_folder) const = 0;
  // Whether the normalised absolute `path` is `folder` (normalised, absolute)
  // or lies below it.
  virtual bool is_within(std::string_view folder, std::string_view path) const = 0;
};

// The rules of POSIX systems: "/" separates, a path starting with it is absolute.
const PathRules& posix_path_rules();

// The rules of the platform the program runs on.
const PathRules& platform_path_rules();

}  // namespace velloscape::webview::commands
