#include "proxy/chunk_stream.hpp"

#include "proxy/statistics.hpp"
#include "support/await_result.hpp"
#include "support/body_item.hpp"
#include "support/fault_upstream.hpp"
#include "support/nginx_server.hpp"
#include "support/stdout_recorder.hpp"
#include "support/wait_until.hpp"
#include "test_stream_clock.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace velloscape::proxy {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::await_result;
using test::FaultAction;
using test::FaultUpstream;
using test::ScopedStreamTiming;
using test::TestStreamClock;
using test::UpstreamRequest;
using test::wait_until;

using Item = test::BodyItem;

// An upstream that says nothing for a while is given up after the proxy's idle
// time. Here the test holds ranges for as long as a busy machine takes: only
// the idle time's own tests (hostile_upstream_test.cpp) let it run out.
const UpstreamLimits patient{.idle = std::chrono::hours(1)};

// Asks the stream until it ends, taking each block at once; gives every item in
// the order handed on. With a clock, the client is bound to it (see
// TestStreamClock::bind_client): it never suspends outside next().
std::vector<Item> drain(ChunkList ranges, std::string url, TestStreamClock* clock = nullptr) {
  return await_result([](ChunkList ranges, std::string url,
                         TestStreamClock* clock) -> asio::awaitable<std::vector<Item>> {
    const auto executor = co_await asio::this_coro::executor;
    auto bound = clock ? clock->bind_client(executor) : nullptr;
    auto stream = make_chunk_stream(ranges, std::move(url), patient);
    std::vector<Item> items;
    for (;;) {
      auto piece = co_await stream->next();
      auto item = test::body_item(std::move(piece));
      if (!item) break;
      items.push_back(std::move(*item));
    }
    co_return items;
  }(ranges, std::move(url), clock));
}

std::string joined(const std::vector<Item>& items) {
  std::string all;
  for (const auto& item : items) {
    EXPECT_TRUE(item.has_value()) << item.error();
    if (item) all += *item;
  }
  return all;
}

std::uint64_t range_start(const UpstreamRequest& request) { return request.bounds ? request.bounds->first : 0; }
std::uint64_t range_index(const UpstreamRequest& request) {
  return range_start(request) / PROXY_CHUNK_SIZE;
}

// The window of ranges in hand opens while its client spends longer waiting
// for blocks than taking them, by the stream's clock. In these tests that clock
// stands still unless the test moves it: a client "waits" 20 ms for every
// upstream answer (the clock moves inside the client's own suspension, before
// the answer is sent) and takes a block for as long as the test says, however
// busy the machine is.
constexpr auto answer_wait = 20ms;

TEST(ChunkStreamNginx, HandsOnTheFilesBytesInOrderInWholeRanges) {
  test::TempFolder files;
  std::string file(3 * PROXY_CHUNK_SIZE + 1234, '\0');
  std::mt19937_64 generator(7);
  for (auto& b : file) b = static_cast<char>(generator());
  // A name no other test serves: the proxy keeps what it fetched by URL.
  std::ofstream(files.path() / "chunked.mp4", std::ios::binary) << file;
  test::NginxServer nginx("root " + files.path().string() + ";\n");

  const std::uint64_t before = proxied_bytes_total();
  auto items = drain(ChunkList(0, file.size() - 1), nginx.url("/chunked.mp4"));
  ASSERT_EQ(items.size(), 4u);
  for (const auto& item : items) ASSERT_TRUE(item && item->size() <= PROXY_CHUNK_SIZE);
  EXPECT_TRUE(joined(items) == file);
  EXPECT_EQ(proxied_bytes_total() - before, file.size());

  // Under another URL of the same file, as the bytes above are kept for this one.
  auto middle = drain(ChunkList(1000, 1999), nginx.url("/chunked.mp4?middle"));
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_TRUE(joined(middle) == file.substr(1000, 1000));

  // No range, no request: the log, once it holds the five requests above, gets no more.
  auto log_before = nginx.await_access_log(0, 5);
  EXPECT_TRUE(drain(ChunkList(5, 4), nginx.url("/chunked.mp4")).empty());
  EXPECT_EQ(nginx.read_access_log(), log_before);
}

TEST(ChunkStreamFaults, RangesFinishingOutOfOrderAreHandedOnInOrder) {
  constexpr std::uint64_t size = 24 * PROXY_CHUNK_SIZE;
  auto clock = std::make_shared<TestStreamClock>();
  ScopedStreamTiming timing(clock);
  // A client that keeps up opens the window to ten over the first twelve
  // ranges; the six after them are held, then released last first.
  FaultUpstream upstream(size, [&](const UpstreamRequest& request) {
    clock->advance_while_client_waits(answer_wait);
    return range_index(request) >= 12 && range_index(request) < 18 ? FaultAction::hold()
                                                                   : FaultAction::serve();
  });
  std::vector<Item> items;
  std::thread client([&] { items = drain(ChunkList(0, size - 1), upstream.url(), clock.get()); });

  ASSERT_TRUE(wait_until([&] { return upstream.held().size() == 6; }));
  for (std::uint64_t index = 17; index >= 12; --index) {
    const std::uint64_t start = index * PROXY_CHUNK_SIZE;
    upstream.release(start);
    ASSERT_TRUE(wait_until([&] { return std::ranges::count(upstream.finished(), start) == 1; }))
        << index;
  }
  client.join();

  auto finished = upstream.finished();
  auto seventeenth = std::ranges::find(finished, 17 * PROXY_CHUNK_SIZE);
  auto twelfth = std::ranges::find(finished, 12 * PROXY_CHUNK_SIZE);
  EXPECT_LT(seventeenth, twelfth) << "the ranges finished out of order";
  ASSERT_EQ(items.size(), 24u);
  EXPECT_TRUE(joined(items) == FaultUpstream::content(0, size - 1));
}

TEST(ChunkStreamFaults, AClientThatKeepsUpOpensTheWindowToTenAndNoFurther) {
  constexpr std::uint64_t size = 40 * PROXY_CHUNK_SIZE;
  constexpr std::uint64_t held = 20 * PROXY_CHUNK_SIZE;
  auto clock = std::make_shared<TestStreamClock>();
  ScopedStreamTiming timing(clock);
  // The client keeps up over the first twenty ranges, so the window opens; the
  // twenty-first is held with the window open.
  FaultUpstream upstream(size, [&](const UpstreamRequest& request) {
    clock->advance_while_client_waits(answer_wait);
    return range_start(request) == held ? FaultAction::hold() : FaultAction::serve();
  });
  std::vector<Item> items;
  std::thread client([&] { items = drain(ChunkList(0, size - 1), upstream.url(), clock.get()); });

  // The client waits for the held range, and the nine after it are answered:
  // the stream can start no range before the held one is handed on.
  ASSERT_TRUE(
      wait_until([&] { return upstream.held().size() == 1 && upstream.finished().size() == 29; }));
  EXPECT_EQ(upstream.requests().size(), 30u)
      << "ten ranges in hand from the held one on, no eleventh";
  upstream.release(held);
  client.join();

  EXPECT_EQ(upstream.requests().size(), 40u);
  ASSERT_EQ(items.size(), 40u);
  EXPECT_TRUE(joined(items) == FaultUpstream::content(0, size - 1));
}

TEST(ChunkStreamFaults, ASlowClientHasAtMostTheNextRangeFetchedForIt) {
  constexpr std::uint64_t size = 12 * PROXY_CHUNK_SIZE;
  auto clock = std::make_shared<TestStreamClock>();
  ScopedStreamTiming timing(clock);
  FaultUpstream upstream(size, [&](const UpstreamRequest&) {
    clock->advance_while_client_waits(answer_wait);
    return FaultAction::serve();
  });
  // Requests sent by the time each block was handed on.
  auto sent = await_result([&]() -> asio::awaitable<std::vector<std::size_t>> {
    const auto executor = co_await asio::this_coro::executor;
    auto bound = clock->bind_client(executor);
    auto stream = make_chunk_stream(ChunkList(0, size - 1), upstream.url(), patient);
    std::vector<std::size_t> counts{upstream.requests().size()};  // nothing before the first ask
    for (int block = 0; block < 6; ++block) {
      auto item = co_await stream->next();
      EXPECT_TRUE(item && item->has_value());
      counts.push_back(upstream.requests().size());
      // The client takes its blocks slowly, like a player under a rate limit.
      clock->advance(120ms);
    }
    co_return counts;
  }());
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[0], 0u);
  for (std::size_t handed = 1; handed < sent.size(); ++handed) EXPECT_LE(sent[handed], handed + 1) << handed;
}

// The chunk stream's lines for one range, in the order printed.
std::vector<std::string> lines_for(const std::vector<std::string>& lines, const std::string& range) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.find("range " + range) != std::string::npos || line.find("chunk " + range + " ") != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

TEST(ChunkStreamFaults, AFailedTryIsReportedAndRetried) {
  constexpr std::uint64_t size = PROXY_CHUNK_SIZE;
  FaultUpstream upstream(size, [](const UpstreamRequest& request) {
    if (request.index == 0) return FaultAction::close_connection();
    if (request.index == 1) return FaultAction::reset_after(1000);
    return FaultAction::serve();
  });
  test::StdoutRecorder out;
  const std::uint64_t before = proxied_bytes_total();
  auto items = drain(ChunkList(0, size - 1), upstream.url());
  out.stop();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(joined(items) == FaultUpstream::content(0, size - 1));
  EXPECT_EQ(proxied_bytes_total() - before, size);

  const std::string url = upstream.url();
  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "[PROXY] [WARNING] Chunk download try 1 network error for range 0-524287: "
                             "error sending request for url (" + url + ")",
                             "[PROXY] [WARNING] Chunk download try 2 failed reading bytes for range 0-524287: "
                             "error decoding response body for url (" + url + ")",
                         }));
}

TEST(ChunkStreamFaults, ThreeFailedTriesGiveTheErrorItemWithTheLastBodysLength) {
  constexpr std::uint64_t size = PROXY_CHUNK_SIZE + 100;
  auto tries = std::make_shared<std::atomic<int>>(0);
  FaultUpstream upstream(size, [tries](const UpstreamRequest& request) {
    if (range_start(request) != 0) return FaultAction::serve();
    // Incomplete bytes on the first try, no answer on the next two.
    return tries->fetch_add(1) == 0 ? FaultAction::short_body(1000) : FaultAction::close_connection();
  });
  test::StdoutRecorder out;
  auto items = drain(ChunkList(0, size - 1), upstream.url());
  out.stop();

  ASSERT_EQ(items.size(), 2u);
  ASSERT_FALSE(items[0].has_value());
  EXPECT_EQ(items[0].error(), "Failed to download complete chunk 0-524287 (got 1000/524288 bytes)");
  ASSERT_TRUE(items[1].has_value()) << "an error item does not end the stream";
  EXPECT_TRUE(*items[1] == FaultUpstream::content(PROXY_CHUNK_SIZE, size - 1));

  const std::string url = upstream.url();
  EXPECT_EQ(lines_for(out.lines(), "0-524287"),
            (std::vector<std::string>{
                "[PROXY] [WARNING] Chunk download try 1 got incomplete bytes: 1000/524288 for range 0-524287",
                "[PROXY] [WARNING] Chunk download try 2 network error for range 0-524287: "
                "error sending request for url (" + url + ")",
                "[PROXY] [WARNING] Chunk download try 3 network error for range 0-524287: "
                "error sending request for url (" + url + ")",
                "[PROXY] [ERROR] Failed to download complete chunk 0-524287 after 3 retries",
            }));
}

TEST(ChunkStreamFaults, AnUpstreamIgnoringRangeFailsEveryTry) {
  constexpr std::uint64_t size = 2 * PROXY_CHUNK_SIZE;
  FaultUpstream upstream(size, [](const UpstreamRequest&) { return FaultAction::answer_status(200); });
  test::StdoutRecorder out;
  auto first = await_result([&]() -> asio::awaitable<Item> {
    auto stream = make_chunk_stream(ChunkList(0, size - 1), upstream.url(), patient);
    auto piece = co_await stream->next();
    auto item = test::body_item(std::move(piece));
    co_return item ? std::move(*item) : Item(std::unexpected(std::string("ended")));
  }());
  out.stop();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error(), "Failed to download complete chunk 0-524287 (got 0/524288 bytes)");
  auto lines = lines_for(out.lines(), "0-524287");
  ASSERT_EQ(lines.size(), 4u);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    EXPECT_EQ(lines[attempt - 1], "[PROXY] [WARNING] Chunk download try " + std::to_string(attempt) +
                                      " returned status 200 OK instead of 206 for range 0-524287");
  }
  // The whole-file answers were dropped unread, not downloaded.
  EXPECT_LE(upstream.requests().size(), 6u);
}

TEST(ChunkStreamFaults, RangesFetchedForAnEarlierAnswerAreNotFetchedAgain) {
  constexpr std::uint64_t size = 4 * PROXY_CHUNK_SIZE;
  FaultUpstream upstream(size);
  auto first = drain(ChunkList(0, 2 * PROXY_CHUNK_SIZE - 1), upstream.url());
  ASSERT_EQ(upstream.requests().size(), 2u);

  // A player asking again from a little further on, as after a dropped answer:
  // its first range lies within what was fetched, its second only begins there.
  const std::uint64_t before = proxied_bytes_total();
  auto again = drain(ChunkList(1000, 3 * PROXY_CHUNK_SIZE - 1), upstream.url());
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0]->size(), PROXY_CHUNK_SIZE);
  EXPECT_EQ(again[1]->size(), PROXY_CHUNK_SIZE);
  EXPECT_TRUE(joined(again) == FaultUpstream::content(1000, 3 * PROXY_CHUNK_SIZE - 1));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> fetched;
  for (const auto& request : upstream.requests()) fetched.push_back(request.bounds.value_or(std::pair{0, 0}));
  // In order of their start: ranges in hand together arrive in either order.
  std::ranges::sort(fetched);
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected{
      {0, PROXY_CHUNK_SIZE - 1},
      {PROXY_CHUNK_SIZE, 2 * PROXY_CHUNK_SIZE - 1},
      {2 * PROXY_CHUNK_SIZE, 2 * PROXY_CHUNK_SIZE + 999},  // only the part not held
      {2 * PROXY_CHUNK_SIZE + 1000, 3 * PROXY_CHUNK_SIZE - 1},
  };
  EXPECT_EQ(fetched, expected);
  EXPECT_EQ(proxied_bytes_total() - before, PROXY_CHUNK_SIZE) << "only bytes from the upstream count";

  // The same bytes under another URL are fetched.
  auto other = drain(ChunkList(0, 999), upstream.url("/other.mp4"));
  EXPECT_TRUE(joined(other) == FaultUpstream::content(0, 999));
  EXPECT_EQ(upstream.requests().size(), 5u);
}

TEST(ChunkStreamFaults, OnlyCompleteRangesAreKeptForLaterAnswers) {
  constexpr std::uint64_t size = PROXY_CHUNK_SIZE;
  FaultUpstream upstream(size, [](const UpstreamRequest&) { return FaultAction::short_body(1000); });
  test::StdoutRecorder out;
  auto failed = drain(ChunkList(0, size - 1), upstream.url());
  out.stop();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_FALSE(failed[0].has_value());
  ASSERT_EQ(upstream.requests().size(), 3u);

  upstream.set_rule([](const UpstreamRequest&) { return FaultAction::serve(); });
  for (int answer = 0; answer < 2; ++answer) {
    auto items = drain(ChunkList(0, size - 1), upstream.url());
    EXPECT_TRUE(joined(items) == FaultUpstream::content(0, size - 1));
  }
  // The short bodies were not kept: the range was fetched whole, once.
  auto requests = upstream.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].bounds, (std::pair<std::uint64_t, std::uint64_t>{0, size - 1}));
}

TEST(ChunkStreamFaults, ARangeUnderWayWhenTheAnswerIsDroppedFinishesForTheNextAnswer) {
  constexpr std::uint64_t size = 2 * PROXY_CHUNK_SIZE;
  // The second range is held: the client gives up waiting for it.
  FaultUpstream upstream(size, [](const UpstreamRequest& request) {
    return range_start(request) == 0 ? FaultAction::serve() : FaultAction::hold();
  });
  // A grace that outlasts any machine's delays: the range's own answer decides.
  ScopedStreamTiming timing(nullptr, std::chrono::minutes(2));
  using namespace asio::experimental::awaitable_operators;
  const std::uint64_t before = proxied_bytes_total();
  auto winner = await_result([&]() -> asio::awaitable<std::size_t> {
    std::size_t result = 0;
    {
      auto stream = make_chunk_stream(ChunkList(0, size - 1), upstream.url(), patient);
      auto item = co_await stream->next();
      EXPECT_TRUE(item && item->has_value());
      // The client leaves once the second range's request waits upstream.
      auto raced =
          co_await (stream->next() || test::until([&] { return upstream.held().size() == 1; }));
      result = raced.index();
    }
    // The answer is dropped; now the range comes.
    upstream.release(PROXY_CHUNK_SIZE);
    co_return result;
  }());
  ASSERT_EQ(winner, 1u) << "the second range was still under way";

  // The client's io_context ran until the dropped answer's last download ended.
  EXPECT_EQ(upstream.abandoned_answers(), 0u);
  EXPECT_EQ(proxied_bytes_total() - before, size);
  auto next = drain(ChunkList(PROXY_CHUNK_SIZE, size - 1), upstream.url());
  EXPECT_TRUE(joined(next) == FaultUpstream::content(PROXY_CHUNK_SIZE, size - 1));
  EXPECT_EQ(upstream.requests().size(), 2u) << "the next answer took the range from the cache";
}

TEST(ChunkStreamFaults, DroppingTheStreamAbandonsEveryDownload) {
  constexpr std::uint64_t size = 40 * PROXY_CHUNK_SIZE;
  constexpr std::uint64_t served = 20 * PROXY_CHUNK_SIZE;
  auto clock = std::make_shared<TestStreamClock>();
  ScopedStreamTiming timing(clock);
  // The client keeps up over twenty ranges, which opens the window to ten;
  // every later range sends its head and a few bytes, then nothing.
  FaultUpstream upstream(size, [&](const UpstreamRequest& request) {
    clock->advance_while_client_waits(answer_wait);
    return range_start(request) < served ? FaultAction::serve() : FaultAction::stall_body(1000);
  });
  test::StdoutRecorder out;
  using namespace asio::experimental::awaitable_operators;
  auto winner = await_result([&]() -> asio::awaitable<std::size_t> {
    const auto executor = co_await asio::this_coro::executor;
    auto bound = clock->bind_client(executor);
    auto stream = make_chunk_stream(ChunkList(0, size - 1), upstream.url(), patient);
    for (int block = 0; block < 20; ++block) {
      auto item = co_await stream->next();
      EXPECT_TRUE(item && item->has_value());
    }
    // The client leaves while the ten ranges after them are under way.
    auto raced =
        co_await (stream->next() || test::until([&] {
                    return upstream.requests().size() == 30 && upstream.answers_in_progress() == 10;
                  }));
    co_return raced.index();
  }());
  EXPECT_EQ(winner, 1u);

  // The client's io_context ran until the dropped answer's grace was over and
  // its downloads were given up; the upstream sees their connections close.
  EXPECT_TRUE(wait_until([&] { return upstream.answers_in_progress() == 0; }));
  EXPECT_EQ(upstream.requests().size(), 30u);
  EXPECT_EQ(upstream.abandoned_answers(), 10u);
  out.stop();
  // Every failed try prints a line before its pause: none failed, none is retried.
  EXPECT_TRUE(out.lines().empty()) << out.text();
}

}  // namespace
}  // namespace velloscape::proxy
