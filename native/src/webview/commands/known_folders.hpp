#pragma once
// The user's folders that "plugin:path|resolve_directory" names, and the
// application's own folders under its identifier.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velloscape::webview::commands {

enum class KnownFolder {
  home,
  desktop,
  documents,
  downloads,
  music,
  pictures,
  public_share,
  templates,
  videos,
  config,
  data,
  cache,
  log,
  temp,
  runtime,
  app_config,
  app_data,
  app_cache,
  app_log,
};

// The names the page uses, in the order of the enumeration.
inline constexpr std::array<std::string_view, 19> known_folder_names = {
    "home",      "desktop",    "documents", "downloads", "music",   "pictures", "public",
    "templates", "videos",     "config",    "data",      "cache",   "log",      "temp",
    "runtime",   "app_config", "app_data",  "app_cache", "app_log",
};

std::optional<KnownFolder> known_folder_named(std::string_view name);

// "unknown directory `x`: expected one of home, desktop, …".
std::string unknown_folder_text(std::string_view name);

// The folder's absolute path on this system, or why there is none. The
// platform's form: the XDG rules on Linux.
std::expected<std::string, std::string> resolve_known_folder(KnownFolder folder,
                                                             std::string_view identifier);

}  // namespace velloscape::webview::commands
