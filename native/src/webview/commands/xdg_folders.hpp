#pragma once
// The XDG rules for the user's folders, on values handed in, so that they can
// be tested without touching the process's environment: the base-directory
// variables (an empty or relative value is ignored), the user-dirs.dirs file
// of the user's configuration folder, and the defaults under the home folder.

#include "webview/commands/known_folders.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velloscape::webview::commands {

struct XdgEnvironment {
  // The environment variable's value, or nothing when it is not set.
  std::function<std::optional<std::string>(std::string_view)> variable;
  // The account's home folder from the user database, used when HOME is not set.
  std::optional<std::string> account_home;
  // The text of user-dirs.dirs, when the file can be read.
  std::optional<std::string> user_dirs;
};

// The value of one XDG_{NAME}_DIR line of user-dirs.dirs, "$HOME" expanded;
// nothing when no valid line sets it (the last valid line wins).
std::optional<std::string> user_dirs_entry(std::string_view text, std::string_view key,
                                           std::string_view home);

// The user's configuration folder, where user-dirs.dirs lives.
std::expected<std::string, std::string> xdg_config_home(const XdgEnvironment& environment);

std::expected<std::string, std::string> resolve_xdg_folder(KnownFolder folder,
                                                           const XdgEnvironment& environment,
                                                           std::string_view identifier);

}  // namespace velloscape::webview::commands
