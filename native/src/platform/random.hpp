#pragma once
#include <cstddef>
#include <span>

namespace velloscape::platform {

// Fills the bytes from the system's cryptographic random source; blocks until
// that source is ready. Ends the process when the system cannot give any.
void fill_random_bytes(std::span<std::byte> bytes);

}  // namespace velloscape::platform
