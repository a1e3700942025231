/*
 * Splits a system-clock moment into UTC calendar fields using only the chrono calendar types.
 */
#include "platform/utc_time.hpp"

namespace velloscape::platform {

UtcTime utc_time(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  // floor, not truncation, keeps a moment before 1970 on its own day and keeps the time of day
  // between 00:00:00 and 23:59:59.
  const auto day = floor<days>(moment);
  const year_month_day date(day);
  const hh_mm_ss time(floor<seconds>(moment - day));
  // c_encoding counts from 0 for Sunday, so the epoch gives 4.
  return UtcTime{static_cast<int>(date.year()),
                 static_cast<unsigned>(date.month()),
                 static_cast<unsigned>(date.day()),
                 static_cast<unsigned>(time.hours().count()),
                 static_cast<unsigned>(time.minutes().count()),
                 static_cast<unsigned>(time.seconds().count()),
                 weekday(day).c_encoding()};
}

}  // namespace velloscape::platform
