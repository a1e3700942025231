#pragma once
// The page's one capability, resolved when the program is built: the shell
// commands a local page in the window "main" may call.

#include "webview/config.hpp"

#include <span>
#include <string_view>

namespace velloscape::shell {

// The full names ("plugin:<group>|<command>") the capability grants, sorted.
std::span<const std::string_view> granted_command_names();

// Every granted name with one grant: local pages, window "main". Nothing denied.
webview::GrantTable build_grant_table();

}  // namespace velloscape::shell
