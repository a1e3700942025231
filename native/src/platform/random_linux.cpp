/*
 * Calls getrandom in a loop because one call may fill fewer bytes than asked.
 */
#include "platform/random.hpp"

#include "platform/fatal.hpp"

#include <sys/random.h>

#include <cerrno>

namespace velloscape::platform {

void fill_random_bytes(std::span<std::byte> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      // An interrupted call is retried; any other error ends the process.
      if (errno == EINTR) continue;
      fatal("the system's random source gave nothing");
    }
    filled += static_cast<std::size_t>(n);
  }
}

}  // namespace velloscape::platform
