#pragma once
// Pure parts of the app group's answers.

#include <optional>
#include <string>
#include <string_view>

namespace velloscape::webview::commands {

// The version of the shell's own command set, as docs/shell-commands.md
// describes it; it changes when a command's arguments or answer change.
inline constexpr std::string_view shell_version = "1.0.0";

// How the running program was installed: "deb" when it runs from the folder
// the Debian package installs it to, otherwise nothing.
std::optional<std::string> bundle_type_of(std::string_view executable_path);

}  // namespace velloscape::webview::commands
