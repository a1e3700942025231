/*
 * Checks that format_line writes "[date][time][target][LEVEL] message" and a line end, with the
 * time stamp always in UTC, whatever the process's time zone.
 */
#include "platform/log/log_line.hpp"
#include "support/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace velloscape::platform::log {
namespace {

// Builds the time point from calendar fields through sys_days, which counts in UTC, so the
// expected stamps do not depend on the machine's zone.
std::chrono::system_clock::time_point utc(int year, int month, int day, int hour, int minute,
                                          int second) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} +
         seconds{second};
}

TEST(LogLine, FormatsDateTimeTargetLevelAndMessage) {
  struct Case {
    std::chrono::system_clock::time_point when;
    Level level;
    const char* target;
    const char* message;
    const char* expected;
  } cases[] = {
      {utc(2024, 5, 6, 7, 8, 9), Level::info, "alpha", "beta", "[2024-05-06][07:08:09][alpha][INFO] beta\n"},
      {utc(1999, 12, 31, 23, 59, 59), Level::error, "t", "", "[1999-12-31][23:59:59][t][ERROR] \n"},
      {utc(2026, 1, 1, 0, 0, 0), Level::trace, "x::y", "two\nlines", "[2026-01-01][00:00:00][x::y][TRACE] two\nlines\n"},
      {utc(2026, 2, 3, 4, 5, 6), Level::warn, "w", "m", "[2026-02-03][04:05:06][w][WARN] m\n"},
      {utc(2026, 2, 3, 4, 5, 6), Level::debug, "d", "m", "[2026-02-03][04:05:06][d][DEBUG] m\n"},
  };
  // The message is written as given: an empty one still leaves the space before the line end, and
  // an embedded newline stays inside the line.
  for (const auto& c : cases) {
    EXPECT_EQ(format_line(c.when, c.level, c.target, c.message), c.expected);
  }
}

// Kolkata is five and a half hours ahead: 23:30 UTC there is 05:00 on the next day, so the
// expected "[2024-05-06][23:30:00]" shows no local conversion took place.
TEST(LogLine, TimeStampsAreUtcUnderAnotherTimeZone) {
  test::set_env("TZ", "Asia/Kolkata");
  ::tzset();
  EXPECT_EQ(format_line(utc(2024, 5, 6, 23, 30, 0), Level::info, "a", "b"),
            "[2024-05-06][23:30:00][a][INFO] b\n");
  test::unset_env("TZ");
  ::tzset();
}

}  // namespace
}  // namespace velloscape::platform::log
