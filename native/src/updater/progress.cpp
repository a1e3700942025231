#include "updater/progress.hpp"

#include <algorithm>

namespace velloscape::updater {

std::uint32_t progress_percent(std::uint64_t downloaded, std::uint64_t total) {
  double percent = static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
  percent = std::clamp(percent, 0.0, 4294967295.0);
  if (!(percent >= 0.0)) percent = 0.0;  // keeps the conversion defined should NaN ever arrive
  return static_cast<std::uint32_t>(percent);
}

}  // namespace velloscape::updater
