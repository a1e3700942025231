#pragma once
#include <cstdint>

namespace velloscape::updater {

// The percentage an "update-progress" event carries: downloaded / total * 100 in
// doubles (division first), clamped to the 32-bit range and truncated. Not capped
// at 100; 29 of 100 gives 28, since 0.29 * 100 is 28.999999999999996.
// `total` is never 0 here: without an announced length no event is sent.
std::uint32_t progress_percent(std::uint64_t downloaded, std::uint64_t total);

}  // namespace velloscape::updater
