/*
 * Maps the page's folder names to KnownFolder by their index in known_folder_names, and builds the
 * error that lists every accepted name.
 */
#include "webview/commands/known_folders.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace velloscape::webview::commands {

std::optional<KnownFolder> known_folder_named(std::string_view name) {
  auto found = std::ranges::find(known_folder_names, name);
  if (found == known_folder_names.end()) return std::nullopt;
  // The index becomes the enumerator, so the array and the enumeration must stay in the same
  // order: "public" at index 6 is public_share.
  return static_cast<KnownFolder>(found - known_folder_names.begin());
}

std::string unknown_folder_text(std::string_view name) {
  return fmt::format("unknown directory `{}`: expected one of {}", name,
                     fmt::join(known_folder_names, ", "));
}

}  // namespace velloscape::webview::commands
