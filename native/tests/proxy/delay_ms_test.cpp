/*
 * Checks that delay_ms gives, in whole milliseconds, how long one 524288-byte chunk takes at a
 * limit in bytes per second: 524288 * 1000 / limit, truncated, for limits from 1 up to the largest
 * uint64_t.
 */
#include "proxy/throttle.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace velloscape::proxy {
namespace {

TEST(DelayMs, IsTheIntegerPartOfTheChunkTimeAtTheLimit) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t limit_bps;
    std::uint64_t delay;
  };
  const Case cases[] = {
      {1, 524288ull * 1000},
      {2, 262144ull * 1000},
      {3, 174762666},  // 524288000 / 3 = 174762666.67, truncated
      {1000, 524288},
      {524288, 1000},
      {524289, 999},
      {1000000, 524},
      {1048576, 500},
      {10000000, 52},
      {300000000, 1},
      {524288ull * 1000 - 1, 1},
      {524288ull * 1000, 1},
      {524288ull * 1000 + 1, 0},
      {1ull << 40, 0},
      {max, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(delay_ms(c.limit_bps), c.delay) << c.limit_bps;
}

TEST(DelayMs, MatchesExactIntegerDivisionOverAWideSpread) {
  // The step grows the limit by half plus 7 (1, 8, 19, 35, ...), so a few dozen values reach past
  // 524288000, where the quotient falls to 0.
  for (std::uint64_t limit = 1; limit < 600000000; limit = limit * 3 / 2 + 7) {
    EXPECT_EQ(delay_ms(limit), 524288000ull / limit) << limit;
  }
}

}  // namespace
}  // namespace velloscape::proxy
