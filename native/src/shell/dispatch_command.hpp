#pragma once
#include "platform/webview/invocation.hpp"

#include <array>
#include <string_view>

namespace velloscape::shell {

// The program's commands, in the order the dispatcher compares them.
inline constexpr std::array<std::string_view, 8> command_names = {
    "get_proxy_port",      "get_proxy_stats",   "get_system_stats", "check_netbird_status",
    "login_via_netbird",   "invalidate_token",  "open_browser_url", "download_and_install_update",
};

// The shell's command handler: true when the name is one of the program's
// commands (the call is then answered here or by the task started here); false,
// with the call unanswered, for any other name.
bool dispatch_command(platform::webview::Invocation invocation);

}  // namespace velloscape::shell
