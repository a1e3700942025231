#include "proxy/chunk_stream.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <limits>

namespace velloscape::proxy {

namespace asio = boost::asio;

std::uint64_t delay_ms(std::uint64_t limit_bps) {
  const double q = 524288.0 / static_cast<double>(limit_bps);
  const double d = q * 1000.0;
  if (!(d > 0.0)) return 0;  // negative or NaN
  if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(d);
}

namespace {

class Throttle final : public BodySource {
 public:
  Throttle(std::unique_ptr<BodySource> inner, std::uint64_t delay) : inner_(std::move(inner)), delay_(delay) {}

  asio::awaitable<std::optional<std::expected<std::string, std::string>>> next() override {
    if (!inner_) co_return std::nullopt;
    const auto t0 = std::chrono::steady_clock::now();
    auto item = co_await inner_->next();
    if (!item) {
      inner_.reset();  // the end passes on at once, without a pause
      co_return std::nullopt;
    }
    const auto elapsed = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    if (delay_ > elapsed) {
      if (!timer_) timer_.emplace(co_await asio::this_coro::executor);
      // Capped so the duration cannot overflow; a pause of years is the same to a player.
      const std::uint64_t wait = std::min<std::uint64_t>(delay_ - elapsed, 1ull << 40);
      timer_->expires_after(std::chrono::milliseconds(static_cast<std::int64_t>(wait)));
      co_await timer_->async_wait(asio::as_tuple(asio::use_awaitable));
    }
    co_return item;
  }

 private:
  std::unique_ptr<BodySource> inner_;
  std::uint64_t delay_;
  std::optional<asio::steady_timer> timer_;
};

}  // namespace

std::unique_ptr<BodySource> throttle_stream(std::unique_ptr<BodySource> inner, std::uint64_t delay_ms) {
  return std::make_unique<Throttle>(std::move(inner), delay_ms);
}

}  // namespace velloscape::proxy
