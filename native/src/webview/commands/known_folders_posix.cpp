/*
 * Resolves a known folder on POSIX systems. It gathers the inputs the XDG rules need, namely
 * environment variables, the account's home from the password database and the user-dirs.dirs file
 * under the config folder, and hands them to resolve_xdg_folder.
 */
#include "webview/commands/known_folders.hpp"
#include "webview/commands/xdg_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace velloscape::webview::commands {

namespace {

std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // user-dirs.dirs is a handful of lines; a huge file is not one.
  constexpr std::streamsize limit = 64 * 1024;
  std::string buffer(limit, '\0');
  file.read(buffer.data(), limit);
  // gcount gives the bytes actually read, so a short file shrinks the buffer to its own length and
  // a longer one is cut at 64 KiB.
  buffer.resize(static_cast<std::size_t>(file.gcount()));
  return buffer;
}

}  // namespace

std::expected<std::string, std::string> resolve_known_folder(KnownFolder folder,
                                                             std::string_view identifier) {
  XdgEnvironment environment;
  environment.variable = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    // An empty variable counts as unset.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
  // When the password lookup fails, account_home is left unset and the XDG rules work without it.
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
    environment.account_home = entry->pw_dir;
  // user-dirs.dirs is read only when a config folder is known; a file that cannot be opened leaves
  // user_dirs empty.
  if (auto config = xdg_config_home(environment))
    environment.user_dirs = read_small_file(*config + "/user-dirs.dirs");
  return resolve_xdg_folder(folder, environment, identifier);
}

}  // namespace velloscape::webview::commands
