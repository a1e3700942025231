/*
 * Finds the per-user data folder on Linux: XDG_DATA_HOME when absolute, else HOME, else the home
 * from the password database, under .local/share.
 */
#include "platform/log/log_file.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace velloscape::platform::log {

std::expected<std::filesystem::path, std::string> log_folder(std::string_view identifier) {
  std::filesystem::path data;
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    data = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // A missing or relative HOME falls back to getpwuid, and that home is also rejected unless it
    // is absolute.
    if (!home || home[0] != '/') {
      const passwd* entry = ::getpwuid(::getuid());
      home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return std::unexpected("unknown path for the local data folder");
    data = std::filesystem::path(home) / ".local" / "share";
  }
  return data / std::string(identifier) / "logs";
}

}  // namespace velloscape::platform::log
