/*
 * Checks that ChunkList cuts an inclusive byte range into consecutive pieces of PROXY_CHUNK_SIZE
 * bytes, counted from the range's first byte, with a shorter last piece. next() hands the pieces
 * out one at a time until it gives an empty optional. The helper all() drains a list, and the
 * tests compare its pieces, including empty ranges and ranges ending at the largest 64-bit value.
 */
#include "proxy/chunk_list.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace velloscape::proxy {
namespace {

// The list is taken by value, so draining does not touch the caller's copy. Collection stops one
// piece past at_most, so a list that never ends cannot loop forever.
std::vector<ChunkRange> all(ChunkList list, std::size_t at_most = 100) {
  std::vector<ChunkRange> ranges;
  while (auto range = list.next()) {
    ranges.push_back(*range);
    if (ranges.size() > at_most) break;
  }
  EXPECT_FALSE(list.next().has_value()) << "a used-up list stays used up";
  return ranges;
}

TEST(ChunkList, CutsTheAnswersRangeFromItsFirstByte) {
  struct Case {
    std::uint64_t first;
    std::uint64_t last;
    std::size_t count;
    ChunkRange front;
    ChunkRange back;
  };
  // Pieces are not aligned to multiples of the chunk size. For example, 9000000-9999999 gives
  // 9000000-9524287, which is 524288 bytes, then the 475712-byte rest.
  const Case cases[] = {
      {0, 9999999, 20, {0, 524287}, {9961472, 9999999}},
      {1000, 1999, 1, {1000, 1999}, {1000, 1999}},
      {9000000, 9999999, 2, {9000000, 9524287}, {9524288, 9999999}},
      {0, 500, 1, {0, 500}, {0, 500}},
      {0, 0, 1, {0, 0}, {0, 0}},
      {0, 524287, 1, {0, 524287}, {0, 524287}},
      {0, 524288, 2, {0, 524287}, {524288, 524288}},
  };
  for (const auto& c : cases) {
    auto ranges = all(ChunkList(c.first, c.last));
    ASSERT_EQ(ranges.size(), c.count) << c.first << "-" << c.last;
    EXPECT_EQ(ranges.front(), c.front);
    EXPECT_EQ(ranges.back(), c.back);
    for (std::size_t i = 1; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].start, ranges[i - 1].end + 1);
      EXPECT_EQ(ranges[i - 1].end - ranges[i - 1].start + 1, PROXY_CHUNK_SIZE);
    }
  }
}

TEST(ChunkList, EmptyWhenTheFirstByteIsBeyondTheLast) {
  EXPECT_TRUE(all(ChunkList(20000000, 9999999)).empty());
}

TEST(ChunkList, NeverWrapsNearTheLargestTotal) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The first piece ends at max - 10, and the last ten bytes, max - 9 to max, form the second.
  // Computing the ends must not overflow past the maximum.
  auto tail = all(ChunkList(max - 524288 - 9, max));
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0], (ChunkRange{max - 524288 - 9, max - 10}));
  EXPECT_EQ(tail[1], (ChunkRange{max - 9, max}));

  // A claimed total near 2^64 is produced on demand, never built whole.
  ChunkList huge(0, max - 1);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(huge.next().has_value());
  // After 1000 full pieces from 0, the next one starts at 1000 times the chunk size.
  EXPECT_EQ(huge.next()->start, 1000 * PROXY_CHUNK_SIZE);
}

}  // namespace
}  // namespace velloscape::proxy
