#pragma once
#include <vector>

namespace velloscape::platform::sysinfo {

// The system-information object: memory, every logical processor and the process
// list, taken whole at start; processor usage can be sampled again later.
class SystemInfo {
 public:
  // Every category refreshed once.
  static SystemInfo full_snapshot();

  // Samples processor usage again: each processor's load over the interval since
  // the previous sample, in percent.
  void refresh_cpu_usage();
  const std::vector<float>& cpu_usage() const { return cpu_usage_; }

 private:
  std::vector<float> cpu_usage_;
};

}  // namespace velloscape::platform::sysinfo
