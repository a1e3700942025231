// The proxy fetches from upstream no more than its client takes: a client that
// reads slowly, or an answer under a rate limit, has nothing fetched for it
// beyond two ranges ahead of what it read; a client that goes away stops the
// upstream traffic.
#include "server_fixture.hpp"

#include "proxy/chunk_list.hpp"
#include "support/h2_test_client.hpp"
#include "support/wait_until.hpp"
#include "test_stream_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>

namespace velloscape::test {
namespace {

using namespace std::chrono_literals;
using proxy::PROXY_CHUNK_SIZE;

constexpr std::uint64_t file_size = 64 << 20;
constexpr std::uint64_t served = 6;

// An upstream for one answer (see serve_then_hold) that notes, for each range
// asked for, how much of the body its reader had read by then.
class WatchedUpstream {
 public:
  WatchedUpstream()
      : upstream_(file_size, [this](const UpstreamRequest& request) {
          if (request.range != "bytes=0-0") {
            std::lock_guard lock(mutex_);
            asked_.push_back(
                {request.bounds ? request.bounds->first / PROXY_CHUNK_SIZE : 0, read_.load()});
          }
          return serve_then_hold(request, served);
        }) {}

  std::string target(const std::string& extra = "") const {
    return "/_videoproxy?url=" + query_encode(upstream_.url()) + "&token=" + valid_token() + extra;
  }
  // Called by the reader as it goes.
  void read(std::uint64_t bytes) { read_ = bytes; }
  bool waits() const { return upstream_.held().size() == 1; }
  const FaultUpstream& upstream() const { return upstream_; }

  // Each range was asked for only once the reader had read all but the two
  // ranges before it: the proxy ran no further ahead of its client.
  void expect_no_more_than_two_ranges_ahead() const {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(asked_.size(), served + 1);
    for (const auto& [index, read] : asked_) {
      EXPECT_LE(index, read / PROXY_CHUNK_SIZE + 2)
          << "range " << index << " asked for when " << read << " bytes were read";
    }
  }

 private:
  struct Asked {
    std::uint64_t index;
    std::uint64_t read;
  };
  std::atomic<std::uint64_t> read_{0};
  mutable std::mutex mutex_;
  std::vector<Asked> asked_;
  FaultUpstream upstream_;
};

TEST(ProxyPacing, ASlowReaderHasNoMoreThanTwoRangesFetchedAheadOfIt) {
  // The stream's clock stands still: its window keeps one range in hand, as a
  // slow reader's does.
  ScopedStreamTiming timing(std::make_shared<TestStreamClock>());
  WatchedUpstream upstream;
  // A piece of 64 KiB every few milliseconds; then it leaves, once the proxy
  // waits for the range after the six it read.
  const auto got = read_then_leave(
      upstream.target(), served * PROXY_CHUNK_SIZE,
      [&](std::uint64_t read) {
        upstream.read(read);
        std::this_thread::sleep_for(5ms);
      },
      [&] { return upstream.waits(); });
  EXPECT_EQ(got, served * PROXY_CHUNK_SIZE);
  expect_the_proxy_let_go(upstream.upstream(), served);
  upstream.expect_no_more_than_two_ranges_ahead();
}

TEST(ProxyPacing, ARateLimitedAnswerFetchesWhatItDeliversAndStopsWithTheClient) {
  // The stream's clock stands still but for the throttle's pauses, which pass
  // at once and are recorded.
  auto clock = std::make_shared<TestStreamClock>();
  ScopedStreamTiming timing(clock);
  WatchedUpstream upstream;
  // 1 MiB/s: a chunk every 500 ms. The client reads as fast as it can.
  const auto got = read_then_leave(
      upstream.target("&limitBps=1048576"), served * PROXY_CHUNK_SIZE,
      [&](std::uint64_t read) { upstream.read(read); }, [&] { return upstream.waits(); });
  EXPECT_EQ(got, served * PROXY_CHUNK_SIZE);
  expect_the_proxy_let_go(upstream.upstream(), served);
  upstream.expect_no_more_than_two_ranges_ahead();
  // The limit holds: the six chunks took six delays of the stream's clock.
  const auto pauses = clock->pauses();
  EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0ms), served * 500ms);
}

TEST(ProxyPacing, AnHttp2ClientThatCancelsStopsTheUpstreamRequests) {
  ScopedStreamTiming timing(std::make_shared<TestStreamClock>());
  FaultUpstream upstream(
      file_size, [](const UpstreamRequest& request) { return serve_then_hold(request, 2); });
  H2TestClient client(proxy_port());
  ASSERT_TRUE(client.connected());
  H2Exchange exchange;
  exchange.path = "/_videoproxy?url=" + query_encode(upstream.url()) + "&token=" + valid_token();
  // It takes the two ranges and cancels while the proxy waits for the third.
  EXPECT_TRUE(client.run_and_cancel(exchange, 2 * PROXY_CHUNK_SIZE, state_guard.count() / 1000.0,
                                    [&] { return upstream.held().size() == 1; }));
  EXPECT_EQ(exchange.body.size(), 2 * PROXY_CHUNK_SIZE);
  expect_the_proxy_let_go(upstream, 2);
}

}  // namespace
}  // namespace velloscape::test
