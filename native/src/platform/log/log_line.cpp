#include "platform/log/log_line.hpp"

#include <fmt/format.h>

#include <ctime>

namespace velloscape::platform::log {

std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, target,
                     level_name(level), message);
}

}  // namespace velloscape::platform::log
