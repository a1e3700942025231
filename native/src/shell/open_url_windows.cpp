#include "platform/process/command_line_start.hpp"
#include "shell/host_commands.hpp"
#include "shell/windows_command_line.hpp"

namespace velloscape::shell {

// "cmd /C start <URL>" opens the URL with the system's handler. The command line
// is written here rather than by the process layer, since the URL is escaped for
// the command interpreter and must reach it exactly so. The interpreter is not
// waited for: it ends by itself once the handler has the URL.
std::expected<void, std::string> open_browser_url(const std::string& url) {
  auto line = open_url_command_line(url);
  if (!line) return std::unexpected(line.error());
  return platform::process::start_system_program("cmd.exe", *line);
}

}  // namespace velloscape::shell
