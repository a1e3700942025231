/*
 * Builds the POSIX error text from the message `strerror_r` gives, which may point into `buffer`
 * or elsewhere, followed by the code.
 */
#include "platform/os_error.hpp"

#include <cstring>

namespace velloscape::platform {

std::string os_error_text(int os_code) {
  char buffer[256];
  const char* message = ::strerror_r(os_code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(os_code) + ")";
}

}  // namespace velloscape::platform
