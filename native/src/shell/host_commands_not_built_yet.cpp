/*
 * Answers both host commands with a fixed error text, so a page call gets an error instead of a
 * result.
 */
#include "shell/host_commands.hpp"

namespace velloscape::shell {

platform::CommandAnswer get_system_stats(AppState&) {
  return std::unexpected(std::string("System statistics are not available in this build yet."));
}

std::expected<void, std::string> open_browser_url(const std::string&) {
  return std::unexpected(std::string("Opening links is not available in this build yet."));
}

}  // namespace velloscape::shell
