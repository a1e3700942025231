/*
 * Fills the buffer from BCryptGenRandom with the system-preferred generator, in calls of at most
 * 2^30 bytes.
 */
#include "platform/random.hpp"

#include "platform/fatal.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace velloscape::platform {

void fill_random_bytes(std::span<std::byte> bytes) {
  while (!bytes.empty()) {
    // The length passed is a ULONG, so 3·2^30 bytes take three calls.
    ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), chunk,
                          BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      fatal("the system's random source gave nothing");
    }
    bytes = bytes.subspan(chunk);
  }
}

}  // namespace velloscape::platform
