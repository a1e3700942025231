#include "platform/log/standard_output.hpp"

#include <unistd.h>

#include <cerrno>

namespace velloscape::platform::log {

void write_to_standard_output(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace velloscape::platform::log
