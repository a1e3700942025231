// The upstream length cache's bound: the least recently used URL goes first,
// by the number of URLs and by their bytes.
#include "proxy/content_length_cache.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velloscape::proxy {
namespace {

std::uint64_t charge(const std::string& url) {
  return url.size() + ContentLengthCache::entry_overhead;
}

TEST(ContentLengthCache, DropsTheLeastRecentlyUsedBeyondItsNumberOfUrls) {
  ContentLengthCache cache(3, 1 << 20);
  cache.insert("a", 1);
  cache.insert("b", 2);
  cache.insert("c", 3);
  EXPECT_EQ(cache.find("a"), 1u);  // used again: "b" is now the least recently used
  cache.insert("d", 4);
  EXPECT_EQ(cache.entries(), 3u);
  EXPECT_EQ(cache.find("b"), std::nullopt);
  EXPECT_EQ(cache.find("a"), 1u);
  EXPECT_EQ(cache.find("c"), 3u);
  EXPECT_EQ(cache.find("d"), 4u);
  // A new total replaces the old one in place: still three URLs.
  cache.insert("c", 30);
  EXPECT_EQ(cache.entries(), 3u);
  EXPECT_EQ(cache.find("c"), 30u);
  EXPECT_EQ(cache.charged_bytes(), charge("a") + charge("c") + charge("d"));
}

TEST(ContentLengthCache, DropsTheLeastRecentlyUsedBeyondItsBytes) {
  const std::string long_a(1000, 'a'), long_b(1000, 'b'), long_c(1000, 'c');
  ContentLengthCache cache(100, 2 * charge(long_a));
  cache.insert(long_a, 1);
  cache.insert(long_b, 2);
  cache.insert(long_c, 3);
  EXPECT_EQ(cache.entries(), 2u);
  EXPECT_EQ(cache.find(long_a), std::nullopt);
  EXPECT_EQ(cache.find(long_c), 3u);
  EXPECT_EQ(cache.charged_bytes(), 2 * charge(long_a));
  // A URL that alone is past the bound is not kept, and drops nothing.
  cache.insert(std::string(5000, 'x'), 9);
  EXPECT_EQ(cache.entries(), 2u);
  EXPECT_EQ(cache.find(long_b), 2u);
}

TEST(ContentLengthCache, TheProxysCacheHoldsAFewMiBOfUrlsAtMost) {
  ContentLengthCache& cache = content_length_cache();
  for (int i = 0; i < 5000; ++i)
    cache.insert("http://h/" + std::to_string(i) + std::string(2000, 'p'), 7);
  EXPECT_LE(cache.charged_bytes(), 4u << 20);
  EXPECT_LE(cache.entries(), 4096u);
  for (int i = 0; i < 5000; ++i) cache.insert("http://h/short/" + std::to_string(i), 7);
  EXPECT_EQ(cache.entries(), 4096u);
}

}  // namespace
}  // namespace velloscape::proxy
