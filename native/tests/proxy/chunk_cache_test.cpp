#include "proxy/chunk_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace velloscape::proxy {
namespace {

using namespace std::chrono_literals;
using Clock = ChunkCache::Clock;

const std::string video = "http://127.0.0.1:1/video.mp4";

// Byte i of a video: differs between videos and between neighbouring positions.
char byte_at(const std::string& url, std::uint64_t i) {
  return static_cast<char>((i * 131 + url.size() * 7 + (i >> 8)) & 0xff);
}

std::string bytes_of(const std::string& url, std::uint64_t first, std::uint64_t last) {
  std::string bytes;
  for (std::uint64_t i = first; i <= last; ++i) bytes.push_back(byte_at(url, i));
  return bytes;
}

void put(ChunkCache& cache, std::uint64_t first, std::uint64_t last, Clock::time_point now, const std::string& url = video) {
  cache.put(url, first, bytes_of(url, first, last), now);
}

// What a video and a piece of `size` bytes count against the capacity (a
// piece of more than 30 bytes stored anew has a buffer of its exact size).
std::uint64_t video_charge(const std::string& url) {
  return url.size() + ChunkCache::video_overhead;
}
std::uint64_t piece_charge(std::uint64_t size) {
  return size + ChunkCache::piece_overhead;
}

TEST(ChunkCache, GivesTheHeldBeginningOfARangeAcrossAdjacentPieces) {
  ChunkCache cache(1 << 20, 30s);
  const auto now = Clock::now();
  put(cache, 1000, 1999, now);
  put(cache, 2000, 2999, now);
  put(cache, 4000, 4999, now);
  struct Case {
    std::uint64_t first;
    std::uint64_t last;
    std::uint64_t held_last;  // the last byte given; 0: nothing
  };
  const Case cases[] = {
      {1000, 1999, 1999},  // one piece exactly
      {1500, 1600, 1600},  // inside one piece
      {1500, 2500, 2500},  // across two pieces
      {1500, 3500, 2999},  // up to the gap
      {2999, 4500, 2999},  // the last held byte only
      {500, 1500, 0},      // the range begins before anything held
      {3000, 3999, 0},     // in the gap
      {4999, 4999, 4999},
      {5000, 6000, 0},
      {1500, 1400, 0},     // an empty range
  };
  for (const auto& c : cases) {
    std::string held = cache.take(video, c.first, c.last, now);
    std::string expected = c.held_last ? bytes_of(video, c.first, c.held_last) : "";
    EXPECT_TRUE(held == expected) << c.first << "-" << c.last << ": got " << held.size() << " bytes";
  }
  // Another URL, even of the same server, holds nothing.
  EXPECT_EQ(cache.take(video + "?v=2", 1000, 1999, now), "");
  EXPECT_EQ(cache.take("http://127.0.0.1:2/video.mp4", 1000, 1999, now), "");
}

TEST(ChunkCache, KeepsNoPieceTwice) {
  ChunkCache cache(1 << 20, 30s);
  const auto now = Clock::now();
  EXPECT_TRUE(cache.put(video, 100, bytes_of(video, 100, 199), now)) << "the first piece starts the sweep";
  EXPECT_FALSE(cache.put(video, 120, bytes_of(video, 120, 150), now)) << "contained in a held piece";
  EXPECT_EQ(cache.held_bytes(), 100u);
  put(cache, 100, 199, now);  // the same range fetched by two answers
  EXPECT_EQ(cache.held_bytes(), 100u);
  put(cache, 50, 299, now);  // contains the held piece, which goes
  EXPECT_EQ(cache.held_bytes(), 250u);
  put(cache, 250, 349, now);  // overlaps: both stay, and still read as one run
  EXPECT_EQ(cache.held_bytes(), 350u);
  EXPECT_TRUE(cache.take(video, 60, 340, now) == bytes_of(video, 60, 340));
  // Nothing empty, nothing larger than the whole cache, nothing past the last position.
  ChunkCache small(video_charge(video) + piece_charge(100), 30s);
  EXPECT_FALSE(small.put(video, 0, "", now));
  EXPECT_FALSE(small.put(video, 0, std::string(101, 'x'), now));
  EXPECT_FALSE(small.put(video, UINT64_MAX, "xy", now));
  EXPECT_TRUE(small.put(video, UINT64_MAX - 1, "xy", now));
  EXPECT_EQ(small.take(video, UINT64_MAX - 1, UINT64_MAX, now), "xy");
  EXPECT_EQ(small.held_bytes(), 2u);
}

TEST(ChunkCache, DropsTheLeastRecentlyUsedBeyondItsCapacity) {
  const std::string other = "http://127.0.0.1:1/other.mp4";
  // Room for both videos and three pieces of 100 bytes.
  const std::uint64_t capacity = video_charge(video) + video_charge(other) + 3 * piece_charge(100);
  ChunkCache cache(capacity, 30s);
  auto now = Clock::now();
  put(cache, 0, 99, now);
  put(cache, 100, 199, now += 1s);
  put(cache, 200, 299, now += 1s);
  EXPECT_EQ(cache.take(video, 0, 9, now += 1s).size(), 10u);  // the first piece is used again
  put(cache, 1000, 1099, now += 1s, other);
  EXPECT_EQ(cache.held_bytes(), 300u);
  EXPECT_EQ(cache.charged_bytes(), capacity);
  EXPECT_EQ(cache.take(video, 100, 199, now), "") << "the least recently used went";
  EXPECT_EQ(cache.take(video, 0, 99, now).size(), 100u);
  EXPECT_EQ(cache.take(video, 200, 299, now).size(), 100u);
  // A piece as large as the whole cache leaves only itself.
  const std::uint64_t whole = capacity - video_charge(video) - ChunkCache::piece_overhead;
  put(cache, 5000, 5000 + whole - 1, now += 1s);
  EXPECT_EQ(cache.held_bytes(), whole);
  EXPECT_EQ(cache.charged_bytes(), capacity);
  EXPECT_EQ(cache.take(video, 0, 99, now), "");
  EXPECT_EQ(cache.take(other, 1000, 1099, now), "");
  EXPECT_EQ(cache.take(video, 5000, 5000 + whole - 1, now).size(), whole);
}

// A page that asks for one byte of each of many long URLs: the URLs and the
// bookkeeping of every piece count, so the cache stays within its capacity
// (here, 2000 one-byte pieces would otherwise hold 100 MB of URLs).
TEST(ChunkCache, CountsTheUrlsAndEachPiecesOverheadAgainstItsCapacity) {
  constexpr std::uint64_t capacity = 32ull << 20;
  ChunkCache cache(capacity, 30s);
  const auto now = Clock::now();
  auto url_of = [](int i) {
    return "http://127.0.0.1:1/" + std::to_string(i) + "/" + std::string(50'000, 'u');
  };
  constexpr int urls = 2000;
  for (int i = 0; i < urls; ++i) cache.put(url_of(i), 0, "x", now);
  EXPECT_LE(cache.charged_bytes(), capacity);
  EXPECT_EQ(cache.take(url_of(0), 0, 0, now), "") << "the least recently used went";
  EXPECT_EQ(cache.take(url_of(urls - 1), 0, 0, now), "x");
  // Each held piece is charged its URL and both overheads beside its byte.
  const std::uint64_t each = video_charge(url_of(urls - 1)) + ChunkCache::piece_overhead;
  EXPECT_GE(cache.charged_bytes(), cache.held_bytes() * each);
  EXPECT_GT(cache.charged_bytes(), capacity - 2 * each);
}

TEST(ChunkCache, ForgetsWhatWasNotUsedForItsLifetime) {
  ChunkCache cache(1 << 20, 30s);
  const auto start = Clock::now();
  put(cache, 0, 99, start);
  put(cache, 100, 199, start + 10s);
  EXPECT_EQ(cache.take(video, 0, 49, start + 29s).size(), 50u);  // in time, and used anew
  EXPECT_EQ(cache.take(video, 0, 99, start + 58s).size(), 100u) << "the lifetime counts from the last use";
  EXPECT_EQ(cache.take(video, 100, 199, start + 58s), "") << "unused for 48 s";
  EXPECT_EQ(cache.held_bytes(), 100u);
  EXPECT_TRUE(cache.drop_expired(start + 87s));
  EXPECT_FALSE(cache.drop_expired(start + 88s));
  EXPECT_EQ(cache.held_bytes(), 0u);
  EXPECT_TRUE(cache.put(video, 0, "x", start + 90s)) << "empty again: the next piece starts a sweep";
}

TEST(ChunkCache, ThreadsPuttingAndTakingAlwaysGetTheRightBytes) {
  // Pieces of four videos at random places, by eight threads at once, in a
  // cache that keeps evicting; every byte given must be the video's.
  ChunkCache cache(64 * 1024, 30s);
  const std::vector<std::string> urls{video, video + "?2", "http://127.0.0.1:3/a", "http://127.0.0.1:3/b"};
  std::atomic<int> wrong{0};
  std::atomic<std::uint64_t> given{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937_64 random(t);
      for (int i = 0; i < 3000; ++i) {
        const std::string& url = urls[random() % urls.size()];
        const std::uint64_t first = random() % 200000;
        const std::uint64_t last = first + random() % 8192;
        if (random() % 2) {
          cache.put(url, first, bytes_of(url, first, last), Clock::now());
        } else {
          std::string held = cache.take(url, first, last, Clock::now());
          given += held.size();
          if (!held.empty() && held != bytes_of(url, first, first + held.size() - 1)) ++wrong;
        }
        if (i % 500 == 0) cache.drop_expired(Clock::now());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(given.load(), 0u);
  EXPECT_LE(cache.held_bytes(), 64u * 1024);
}

}  // namespace
}  // namespace velloscape::proxy
