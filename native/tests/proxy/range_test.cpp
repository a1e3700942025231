// The range arithmetic of the handler, and how a probe's answer gives the total.
#include "proxy/content_length_cache.hpp"
#include "proxy/range_headers.hpp"

#include <gtest/gtest.h>

namespace velloscape::proxy {
namespace {

namespace http = platform::http;

TEST(VideoProxyRange, WorkedExamplesForTenMillionBytes) {
  struct Case {
    const char* text;
    std::uint64_t start;
    std::uint64_t end;
  };
  const Case cases[] = {
      {"bytes=0-", 0, 9999999},
      {"bytes=1000-1999", 1000, 1999},
      {"bytes=9000000-20000000", 9000000, 9999999},
      {"bytes=-500", 0, 500},  // the first 501 bytes, not the final 500
      {"bytes=0-100,200-300", 0, 9999999},
      {"bytes=abc-def", 0, 9999999},
      {"items=5-9", 0, 9999999},
      {"bytes=20000000-", 20000000, 9999999},  // an empty answer
      // Further shapes: only "bytes=" exactly, exactly one "-".
      {"Bytes=5-9", 0, 9999999},
      {"bytes=5", 0, 9999999},
      {"bytes=1-2-3", 0, 9999999},
      {"bytes=--5", 0, 9999999},
      {"bytes= 5-9", 0, 9},  // " 5" does not read: the start falls back to 0
      {"bytes=+5-+9", 5, 9},
      {"bytes=5-99999999999999999999", 5, 9999999},
      {"bytes=9-5", 9, 5},  // start is compared with nothing
      {"", 0, 9999999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_range(c.text, 10000000), (ByteRange{c.start, c.end})) << c.text;
  }
}

TEST(VideoProxyRange, SmallestAndLargestTotals) {
  EXPECT_EQ(resolve_range("bytes=0-", 1), (ByteRange{0, 0}));
  EXPECT_EQ(resolve_range("bytes=0-5", 1), (ByteRange{0, 0}));
  EXPECT_EQ(resolve_range("bytes=0-", UINT64_MAX), (ByteRange{0, UINT64_MAX - 1}));
  EXPECT_EQ(resolve_range("bytes=18446744073709551615-", UINT64_MAX), (ByteRange{UINT64_MAX, UINT64_MAX - 1}));
}

TEST(VideoProxyRange, RangeTextIsTheFirstReadableRangeHeader) {
  using Headers = std::vector<http::Header>;
  EXPECT_EQ(range_text(Headers{}), "bytes=0-");
  EXPECT_EQ(range_text(Headers{{"range", "bytes=5-"}, {"Range", "bytes=9-"}}), "bytes=5-");
  EXPECT_EQ(range_text(Headers{{"RANGE", "bytes=\t5-"}}), "bytes=\t5-");
  // A value with a byte outside visible ASCII counts as no header at all.
  EXPECT_EQ(range_text(Headers{{"range", "bytes=5-\x80"}}), "bytes=0-");
  EXPECT_EQ(range_text(Headers{{"range", "bytes=5-\x7f"}}), "bytes=0-");
}

TEST(VideoProxyRange, ProbeTotals) {
  struct Case {
    std::vector<http::Header> headers;
    std::optional<std::uint64_t> total;
  };
  const Case cases[] = {
      {{{"content-range", "bytes 0-0/10000000"}, {"content-length", "1"}}, 10000000},
      {{{"content-length", "5000"}}, 5000},
      {{{"content-length", "+5000"}}, 5000},
      // Content-Range decides alone once present.
      {{{"content-range", "bytes 0-0/*"}, {"content-length", "5000"}}, std::nullopt},
      {{{"content-range", "bytes 0-0/100/5"}}, std::nullopt},
      {{{"content-range", "bytes 0-0"}, {"content-length", "5000"}}, std::nullopt},
      {{{"content-range", "bytes 0-0/10\x80"}, {"content-length", "5000"}}, std::nullopt},
      {{{"content-range", "bytes 0-0/ 10"}}, std::nullopt},
      {{{"content-range", "bytes 0-0/18446744073709551615"}}, UINT64_MAX},
      {{{"content-range", "bytes 0-0/18446744073709551616"}}, std::nullopt},
      // A total of 0 is no total.
      {{{"content-length", "0"}}, std::nullopt},
      {{{"content-range", "bytes */0"}}, std::nullopt},
      {{{"content-length", "abc"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    http::ResponseHead head;
    head.status = 206;
    head.headers = c.headers;
    EXPECT_EQ(total_from_probe(head), c.total) << (c.headers.empty() ? "" : c.headers.front().value);
  }
}

TEST(VideoProxyRange, ContentLengthCacheKeepsTheLatestProbe) {
  ContentLengthCache cache(16, 1 << 20);
  EXPECT_EQ(cache.find("a b"), std::nullopt);
  cache.insert("a b", 10);
  cache.insert("a b", 20);  // an overlapping probe of the same URL: the later insert wins
  EXPECT_EQ(cache.find("a b"), 20u);
  EXPECT_EQ(cache.find("a+b"), std::nullopt);
}

}  // namespace
}  // namespace velloscape::proxy
