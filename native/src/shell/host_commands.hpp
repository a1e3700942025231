#pragma once
#include "platform/command_answer.hpp"
#include "shell/app_state.hpp"

#include <expected>
#include <string>

namespace velloscape::shell {

// The `get_system_stats` command: mean processor load in percent, or null.
platform::CommandAnswer get_system_stats(AppState& state);

// The `open_browser_url` command: hands the URL to the system's handler.
std::expected<void, std::string> open_browser_url(const std::string& url);

}  // namespace velloscape::shell
