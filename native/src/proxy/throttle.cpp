#include "proxy/throttle.hpp"

#include "proxy/chunk_list.hpp"
#include "proxy/stream_timing.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

namespace velloscape::proxy {

namespace asio = boost::asio;
namespace http = platform::http;

std::uint64_t delay_ms(std::uint64_t limit_bps) {
  const double q = static_cast<double>(PROXY_CHUNK_SIZE) / static_cast<double>(limit_bps);
  const double d = q * 1000.0;
  if (!(d > 0.0)) return 0;  // negative or NaN
  if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(d);
}

namespace {

// Pieces a chunk is released in: one about every 50 ms of its delay, at most 32
// (16 KiB of a full chunk). A player's media source suspends its download
// whenever more than a small share of the file (2 % in WebKit) arrives ahead of
// playback and asks again from where it stopped; a whole chunk at once every
// few seconds crossed that line at every chunk, and each new answer started its
// downloads afresh.
std::uint64_t piece_count(std::uint64_t delay, std::size_t block_size) {
  return std::clamp<std::uint64_t>(delay / 50, 1, std::min<std::uint64_t>(32, std::max<std::size_t>(block_size, 1)));
}

class Throttle final : public http::BodyPull {
 public:
  Throttle(std::unique_ptr<http::BodyPull> inner, std::uint64_t delay)
      : inner_(std::move(inner)), delay_(delay), clock_(stream_timing().clock) {}

  asio::awaitable<http::BodyPiece> next() override {
    if (!releasing_) {
      // A step: ask the wrapped stream for its next item. Its downloads move
      // only while it is asked, so they stand still while a chunk is released.
      if (!inner_) co_return std::nullopt;
      t0_ = clock_->now();
      auto item = co_await inner_->next();
      if (!item) {
        co_await pause_until(delay_);  // an error waits out the delay like bytes
        co_return item;
      }
      if (!*item) {
        inner_.reset();  // the end passes on at once, without a pause
        co_return std::nullopt;
      }
      block_ = std::move(**item);
      released_ = 0;
      pieces_ = piece_count(delay_, block_.size());
      next_piece_ = 0;
      releasing_ = true;
    }

    // Piece i of n is due (i + 1) / n of the delay after the step began, so the
    // chunk's last byte leaves no sooner than the delay after the ask, as a
    // whole chunk would. Every piece that is due already goes out at once.
    std::uint64_t elapsed = elapsed_ms();
    if (due_ms(next_piece_) > elapsed) {
      co_await pause_until(due_ms(next_piece_));
      elapsed = elapsed_ms();
    }
    std::uint64_t last = next_piece_;
    while (last + 1 < pieces_ && due_ms(last + 1) <= elapsed) ++last;
    next_piece_ = last + 1;
    const std::size_t end = next_piece_ == pieces_ ? block_.size() : block_.size() * next_piece_ / pieces_;
    std::string piece;
    if (released_ == 0 && end == block_.size()) {
      piece = std::move(block_);
    } else {
      piece = block_.substr(released_, end - released_);
    }
    released_ = end;
    if (next_piece_ == pieces_) {
      releasing_ = false;
      block_ = std::string();
    }
    co_return piece;
  }

 private:
  std::uint64_t due_ms(std::uint64_t piece) const {
    // The last piece's due time is the delay itself, exactly.
    return piece + 1 == pieces_ ? delay_ : static_cast<std::uint64_t>(static_cast<long double>(delay_) * (piece + 1) / pieces_);
  }

  // Whole milliseconds since the step began.
  std::uint64_t elapsed_ms() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - t0_).count());
  }

  asio::awaitable<void> pause_until(std::uint64_t due) {
    const std::uint64_t elapsed = elapsed_ms();
    if (due <= elapsed) co_return;
    // Capped so the duration cannot overflow; a pause of years is the same to a player.
    const std::uint64_t wait = std::min<std::uint64_t>(due - elapsed, 1ull << 40);
    co_await clock_->pause(std::chrono::milliseconds(static_cast<std::int64_t>(wait)));
  }

  std::unique_ptr<http::BodyPull> inner_;
  std::uint64_t delay_;
  std::shared_ptr<StreamClock> clock_;  // the steady clock and the run time's timers, or a test's
  StreamClock::time_point t0_;
  // The chunk being released.
  bool releasing_ = false;
  std::string block_;
  std::size_t released_ = 0;
  std::uint64_t pieces_ = 1;
  std::uint64_t next_piece_ = 0;
};

}  // namespace

std::unique_ptr<http::BodyPull> throttle_stream(std::unique_ptr<http::BodyPull> inner, std::uint64_t delay_ms) {
  return std::make_unique<Throttle>(std::move(inner), delay_ms);
}

}  // namespace velloscape::proxy
