#pragma once
#include "platform/log/log.hpp"

#include <chrono>
#include <string>

namespace velloscape::platform::log {

// "[2024-05-06][07:08:09][target][INFO] message\n", the time in UTC whatever
// the machine's time zone.
std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message);

}  // namespace velloscape::platform::log
