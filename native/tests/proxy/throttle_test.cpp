#include "proxy/throttle.hpp"

#include "support/await_result.hpp"
#include "support/body_item.hpp"
#include "test_stream_clock.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>

namespace velloscape::proxy {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::ScopedStreamTiming;
using test::TestStreamClock;
using Item = test::BodyItem;

// The throttle's clock in these tests stands still but for its own pauses and
// what the test moves it by: every time below is exact.

// A source whose items each take a set time, by the test's clock, to arrive
// after the ask.
class TimedSource final : public platform::http::BodyPull {
 public:
  struct Step {
    milliseconds takes;
    Item item;
  };
  TimedSource(TestStreamClock& clock, std::deque<Step> steps)
      : clock_(clock), steps_(std::move(steps)) {}

  asio::awaitable<platform::http::BodyPiece> next() override {
    if (steps_.empty()) co_return std::nullopt;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    clock_.advance(step.takes);
    co_return test::body_piece(std::move(step.item));
  }

 private:
  TestStreamClock& clock_;
  std::deque<Step> steps_;
};

struct Handed {
  std::optional<Item> item;
  milliseconds after;  // since the ask
  milliseconds at;     // since the first ask
};

// Asks until the end; after each piece the client takes `taking(piece)` more.
std::vector<Handed> ask_all(TestStreamClock& clock,
                            std::unique_ptr<platform::http::BodyPull> source,
                            std::function<milliseconds(std::size_t)> taking = {}) {
  auto since = [&](TestStreamClock::time_point from) {
    return std::chrono::duration_cast<milliseconds>(clock.now() - from);
  };
  return test::await_result([&]() -> asio::awaitable<std::vector<Handed>> {
    std::vector<Handed> handed;
    const auto first = clock.now();
    for (;;) {
      const auto asked = clock.now();
      auto item = test::body_item(co_await source->next());
      handed.push_back({item, since(asked), since(first)});
      if (!item) break;
      if (taking) clock.advance(taking(handed.size() - 1));
    }
    co_return handed;
  }());
}

class Throttle : public ::testing::Test {
 protected:
  std::unique_ptr<platform::http::BodyPull> throttled(std::deque<TimedSource::Step> steps,
                                                      std::uint64_t delay) {
    return throttle_stream(std::make_unique<TimedSource>(*clock_, std::move(steps)), delay);
  }

  std::shared_ptr<TestStreamClock> clock_ = std::make_shared<TestStreamClock>();
  ScopedStreamTiming timing_{clock_};
};

TEST_F(Throttle, AQuickItemWaitsOutTheDelayASlowOneDoesNotTheEndNever) {
  auto handed = ask_all(*clock_, throttled({{50ms, Item("a")},
                                            {700ms, Item("b")},
                                            {0ms, Item(std::unexpected(std::string("broken")))}},
                                           400));
  ASSERT_EQ(handed.size(), 4u);
  EXPECT_EQ(handed[0].item, std::optional<Item>(Item("a")));
  EXPECT_EQ(handed[0].after, 400ms);
  // The fetch took longer than the delay: handed on at once, no pause carried over.
  EXPECT_EQ(handed[1].item, std::optional<Item>(Item("b")));
  EXPECT_EQ(handed[1].after, 700ms);
  // An error item is delayed like bytes.
  EXPECT_EQ(handed[2].item, std::optional<Item>(Item(std::unexpected(std::string("broken")))));
  EXPECT_EQ(handed[2].after, 400ms);
  // The end passes without a pause.
  EXPECT_FALSE(handed[3].item.has_value());
  EXPECT_EQ(handed[3].after, 0ms);
  EXPECT_EQ(clock_->pauses(), (std::vector<milliseconds>{350ms, 400ms}));
}

TEST_F(Throttle, ReleasesAChunkInEvenPiecesOverItsDelay) {
  std::string chunk(524288, '\0');
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 7);
  // After the second piece the client is busy for 275 ms, as on a loaded machine.
  auto handed = ask_all(*clock_, throttled({{10ms, Item(chunk)}, {10ms, Item("tail")}}, 1000),
                        [](std::size_t piece) { return piece == 0 ? 275ms : 0ms; });

  // 1000 ms: twenty shares, one due every 50 ms, the last at the delay. The
  // piece after the busy spell carries every share due by then; the bytes
  // handed on never run ahead of the schedule.
  std::string joined;
  std::size_t pieces = 0;
  for (; pieces < handed.size() && joined.size() < chunk.size(); ++pieces) {
    ASSERT_TRUE(handed[pieces].item && handed[pieces].item->has_value());
    joined += **handed[pieces].item;
    const auto due_shares =
        static_cast<std::size_t>(std::min<std::int64_t>(20, handed[pieces].at.count() / 50));
    EXPECT_EQ(joined.size(), chunk.size() * due_shares / 20) << "piece " << pieces;
  }
  EXPECT_TRUE(joined == chunk);
  EXPECT_EQ(handed[0].at, 50ms) << "the first bytes leave well before the delay";
  EXPECT_EQ(handed[1].at, 50ms + 275ms) << "the busy spell took shares two to six at once";
  EXPECT_EQ(pieces, 16u);
  EXPECT_EQ(handed[pieces - 1].at, 1000ms)
      << "the chunk's last byte leaves no sooner than the delay after the ask";

  // The next (short) item waits a whole delay again, in four pieces of one
  // byte, the first a quarter of the delay after its ask.
  ASSERT_EQ(handed.size(), pieces + 5);
  EXPECT_EQ(handed[pieces].after, 250ms);
  std::string tail;
  for (std::size_t i = pieces; i + 1 < handed.size(); ++i) tail += **handed[i].item;
  EXPECT_EQ(tail, "tail");
  EXPECT_FALSE(handed.back().item.has_value());
  EXPECT_EQ(handed.back().at, 2000ms) << "two delays";
}

TEST_F(Throttle, ZeroDelayPassesItemsWithoutPause) {
  auto handed = ask_all(*clock_, throttled({{0ms, Item("a")}, {0ms, Item("b")}}, 0));
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_EQ(handed[1].item, std::optional<Item>(Item("b")));
  EXPECT_TRUE(clock_->pauses().empty());
}

// With the program's own clock: the pause of a one-byte-per-second limit lasts
// days, and dropping the answer ends it. Were it not abandoned, the io_context
// below would wait it out and the test would never end.
TEST(ThrottleDrop, IsDroppedInTheMiddleOfAPause) {
  using namespace asio::experimental::awaitable_operators;
  auto winner = test::await_result([]() -> asio::awaitable<std::size_t> {
    auto clock = std::make_shared<TestStreamClock>();
    std::deque<TimedSource::Step> steps{{0ms, Item("a")}};
    auto throttled =
        throttle_stream(std::make_unique<TimedSource>(*clock, std::move(steps)), delay_ms(1));
    asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
    auto result = co_await (throttled->next() || timer.async_wait(asio::use_awaitable));
    co_return result.index();
  }());
  EXPECT_EQ(winner, 1u);
}

}  // namespace
}  // namespace velloscape::proxy
