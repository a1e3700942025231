/*
 * Formats one record as a single newline-ended line: UTC date and time, target, level name, then
 * the message.
 */
#include "platform/log/log_line.hpp"

#include "platform/utc_time.hpp"

#include <fmt/format.h>

namespace velloscape::platform::log {

std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message) {
  const UtcTime utc = utc_time(when);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", utc.year, utc.month, utc.day,
                     utc.hour, utc.minute, utc.second, target, level_name(level), message);
}

}  // namespace velloscape::platform::log
