#include "platform/utc_time.hpp"

#include <gtest/gtest.h>

namespace velloscape::platform {
namespace {

TEST(UtcTime, CalendarFieldsOfMoments) {
  using std::chrono::seconds;
  struct Case {
    long long since_epoch;
    UtcTime expected;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 4}},
      {1714979289, {2024, 5, 6, 7, 8, 9, 1}},
      {951782400, {2000, 2, 29, 0, 0, 0, 2}},         // leap day of a century year
      {-1, {1969, 12, 31, 23, 59, 59, 3}},            // before the epoch rounds down
      {4107542399, {2100, 2, 28, 23, 59, 59, 0}},     // 2100 is no leap year
      {4107542400, {2100, 3, 1, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    UtcTime t = utc_time(std::chrono::system_clock::time_point(seconds(c.since_epoch)));
    EXPECT_EQ(t.year, c.expected.year) << c.since_epoch;
    EXPECT_EQ(t.month, c.expected.month) << c.since_epoch;
    EXPECT_EQ(t.day, c.expected.day) << c.since_epoch;
    EXPECT_EQ(t.hour, c.expected.hour) << c.since_epoch;
    EXPECT_EQ(t.minute, c.expected.minute) << c.since_epoch;
    EXPECT_EQ(t.second, c.expected.second) << c.since_epoch;
    EXPECT_EQ(t.weekday, c.expected.weekday) << c.since_epoch;
  }
  // A fraction of a second does not round up.
  auto almost = std::chrono::system_clock::time_point(seconds(59)) + std::chrono::milliseconds(999);
  EXPECT_EQ(utc_time(almost).second, 59u);
}

}  // namespace
}  // namespace velloscape::platform
