#include "shell/host_commands.hpp"

#include "shell/cpu_load.hpp"

#include <mutex>

namespace velloscape::shell {

platform::CommandAnswer get_system_stats(AppState& state) {
  float mean;
  {
    // Held for one counter sample and the arithmetic; released before the answer is written.
    std::lock_guard lock(state.mutex);
    state.system_info.refresh_cpu_usage();
    mean = mean_cpu_load(state.system_info.cpu_usage());
  }
  return float_json_number(mean);
}

}  // namespace velloscape::shell
