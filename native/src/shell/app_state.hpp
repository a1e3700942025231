#pragma once
#include "platform/sysinfo/system_info.hpp"

#include <mutex>

namespace velloscape::shell {

// The shell's managed state for the host commands: the system-information
// object, taken whole at start; only processor usage is read again later.
struct AppState {
  std::mutex mutex;
  platform::sysinfo::SystemInfo system_info;  // guarded by mutex
};

}  // namespace velloscape::shell
