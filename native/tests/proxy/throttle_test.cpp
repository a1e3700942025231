#include "proxy/throttle.hpp"

#include "support/await_result.hpp"
#include "support/body_item.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

namespace velloscape::proxy {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Item = test::BodyItem;

// A source whose items each take a set time to arrive after the ask.
class TimedSource final : public platform::http::BodyPull {
 public:
  struct Step {
    std::chrono::milliseconds takes;
    Item item;
  };
  explicit TimedSource(std::deque<Step> steps) : steps_(std::move(steps)) {}

  asio::awaitable<platform::http::BodyPiece> next() override {
    if (steps_.empty()) co_return std::nullopt;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    asio::steady_timer timer(co_await asio::this_coro::executor, step.takes);
    co_await timer.async_wait(asio::use_awaitable);
    co_return test::body_piece(std::move(step.item));
  }

 private:
  std::deque<Step> steps_;
};

struct Handed {
  std::optional<Item> item;
  std::chrono::milliseconds after;  // since the ask
  std::chrono::milliseconds at;     // since the first ask
};

std::vector<Handed> ask_all(std::unique_ptr<platform::http::BodyPull> source) {
  return test::await_result([](std::unique_ptr<platform::http::BodyPull> source) -> asio::awaitable<std::vector<Handed>> {
    std::vector<Handed> handed;
    const auto first = Clock::now();
    for (;;) {
      auto asked = Clock::now();
      auto piece = co_await source->next();
      auto item = test::body_item(std::move(piece));
      handed.push_back({item, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked),
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first)});
      if (!item) break;
    }
    co_return handed;
  }(std::move(source)));
}

TEST(Throttle, AQuickItemWaitsOutTheDelayASlowOneDoesNotTheEndNever) {
  std::deque<TimedSource::Step> steps{
      {50ms, Item("a")},
      {700ms, Item("b")},
      {0ms, Item(std::unexpected(std::string("broken")))},
  };
  auto handed = ask_all(throttle_stream(std::make_unique<TimedSource>(std::move(steps)), 400));
  ASSERT_EQ(handed.size(), 4u);
  EXPECT_EQ(handed[0].item, std::optional<Item>(Item("a")));
  EXPECT_GE(handed[0].after, 400ms);
  EXPECT_LT(handed[0].after, 650ms);
  // The fetch took longer than the delay: handed on at once, no pause carried over.
  EXPECT_EQ(handed[1].item, std::optional<Item>(Item("b")));
  EXPECT_GE(handed[1].after, 700ms);
  EXPECT_LT(handed[1].after, 1000ms);
  // An error item is delayed like bytes.
  EXPECT_EQ(handed[2].item, std::optional<Item>(Item(std::unexpected(std::string("broken")))));
  EXPECT_GE(handed[2].after, 400ms);
  // The end passes without a pause.
  EXPECT_FALSE(handed[3].item.has_value());
  EXPECT_LT(handed[3].after, 150ms);
}

TEST(Throttle, ReleasesAChunkInEvenPiecesOverItsDelay) {
  std::string chunk(524288, '\0');
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 7);
  std::deque<TimedSource::Step> steps{{10ms, Item(chunk)}, {10ms, Item("tail")}};
  auto start = Clock::now();
  auto handed = ask_all(throttle_stream(std::make_unique<TimedSource>(std::move(steps)), 1000));
  auto took = Clock::now() - start;

  // 1000 ms: twenty shares, one due every 50 ms, the last at the delay. A piece
  // that comes late (a busy machine) carries every share due by then, but the
  // bytes handed on never run ahead of the schedule.
  std::string joined;
  std::size_t pieces = 0;
  for (; pieces < handed.size() && joined.size() < chunk.size(); ++pieces) {
    ASSERT_TRUE(handed[pieces].item && handed[pieces].item->has_value());
    joined += **handed[pieces].item;
    const auto due_shares = std::min<std::int64_t>(20, handed[pieces].at.count() * 20 / 1000);
    EXPECT_LE(joined.size(), chunk.size() * static_cast<std::size_t>(due_shares) / 20 + 1) << "piece " << pieces;
  }
  EXPECT_GE(pieces, 5u) << "the chunk leaves in many pieces";
  EXPECT_TRUE(joined == chunk);
  EXPECT_GE(handed[pieces - 1].at, 1000ms) << "the chunk's last byte leaves no sooner than the delay after the ask";
  EXPECT_LT(handed[0].after, 500ms) << "the first bytes leave well before the delay";
  // The next (short) item waits a whole delay again, in pieces of its own, the
  // first of them (a quarter of the four bytes) well before that delay.
  ASSERT_LT(pieces, handed.size());
  EXPECT_LT(handed[pieces].after, 750ms);
  std::string tail;
  for (std::size_t i = pieces; i + 1 < handed.size(); ++i) tail += **handed[i].item;
  EXPECT_EQ(tail, "tail");
  EXPECT_FALSE(handed.back().item.has_value());
  EXPECT_GE(took, 2000ms);
  EXPECT_LT(took, 4000ms);  // two delays, and room for a loaded machine's late timers
}

TEST(Throttle, ZeroDelayPassesItemsWithoutPause) {
  std::deque<TimedSource::Step> steps{{0ms, Item("a")}, {0ms, Item("b")}};
  auto handed = ask_all(throttle_stream(std::make_unique<TimedSource>(std::move(steps)), 0));
  ASSERT_EQ(handed.size(), 3u);
  for (const auto& h : handed) EXPECT_LT(h.after, 150ms);
}

TEST(Throttle, IsDroppedInTheMiddleOfAPause) {
  using namespace asio::experimental::awaitable_operators;
  auto start = Clock::now();
  auto winner = test::await_result([]() -> asio::awaitable<std::size_t> {
    std::deque<TimedSource::Step> steps{{0ms, Item("a")}};
    auto throttled = throttle_stream(std::make_unique<TimedSource>(std::move(steps)), delay_ms(1));
    asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
    auto result = co_await (throttled->next() || timer.async_wait(asio::use_awaitable));
    co_return result.index();
  }());
  EXPECT_EQ(winner, 1u);
  EXPECT_LT(Clock::now() - start, 2s);
}

}  // namespace
}  // namespace velloscape::proxy
