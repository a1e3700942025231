/*
 * The snapshot is an empty object and refreshing usage does nothing.
 */
#include "platform/sysinfo/system_info.hpp"

namespace velloscape::platform::sysinfo {

SystemInfo SystemInfo::full_snapshot() { return {}; }
void SystemInfo::refresh_cpu_usage() {}

}  // namespace velloscape::platform::sysinfo
