/*
 * Linux side of the process-environment calls: SIGPIPE is ignored, variables are set with setenv,
 * and the arguments are read from /proc/self/cmdline.
 */
#include "platform/process_environment.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace velloscape::platform {

void ignore_broken_pipe_signals() { ::signal(SIGPIPE, SIG_IGN); }

std::expected<void, std::string> set_environment_variable(const std::string& name, const std::string& value) {
  // The third argument 1 overwrites any existing value; on failure errno holds the cause.
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  return {};
}

std::vector<std::string> process_arguments() {
  // The arguments exactly as the kernel holds them, NUL-separated.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // A trailing NUL adds no empty argument: "a\0b\0" yields "a" and "b", then start reaches the
  // size.
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace velloscape::platform
