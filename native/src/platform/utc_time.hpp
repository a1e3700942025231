#pragma once
#include <chrono>

namespace velloscape::platform {

// A moment's calendar date and time of day in UTC, whatever the machine's
// time zone; computed, so no system call and no shared state.
struct UtcTime {
  int year = 1970;
  unsigned month = 1;    // 1 to 12
  unsigned day = 1;      // 1 to 31
  unsigned hour = 0;     // 0 to 23
  unsigned minute = 0;
  unsigned second = 0;
  unsigned weekday = 4;  // 0 for Sunday
};

UtcTime utc_time(std::chrono::system_clock::time_point moment);

}  // namespace velloscape::platform
