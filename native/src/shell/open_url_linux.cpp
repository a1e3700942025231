#include "platform/process/process.hpp"
#include "shell/host_commands.hpp"

namespace velloscape::shell {

// The desktop's handler for links is xdg-open. It is started without a shell, so
// the URL reaches it as one argument whatever characters it holds.
std::expected<void, std::string> open_browser_url(const std::string& url) {
  auto started = platform::process::spawn_detached("xdg-open", {url});
  if (!started) return std::unexpected(started.error().text);
  return {};
}

}  // namespace velloscape::shell
