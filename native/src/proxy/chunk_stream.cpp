#include "proxy/chunk_stream.hpp"

#include "proxy/chunk_cache.hpp"
#include "proxy/chunk_memory.hpp"
#include "proxy/download_chunk.hpp"
#include "proxy/shared_http_client.hpp"
#include "proxy/stream_timing.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <queue>
#include <vector>

namespace velloscape::proxy {

namespace asio = boost::asio;
namespace http = platform::http;
using Clock = std::chrono::steady_clock;

namespace {

// Each stream's downloads share one client thread: one stream's ranges then
// arrive without cross-thread hand-offs among themselves. A new stream takes
// the thread with the fewest live streams, the first one on a tie, so
// concurrent streams are spread while streams one after another reuse the
// same thread and the heap memory its blocks came from (every thread's heap
// keeps some free memory of its own).
class Lanes {
 public:
  std::uint64_t take() {
    std::lock_guard lock(mutex_);
    if (live_.empty()) live_.assign(std::max(1u, shared_http_client().threads()), 0);
    auto least = std::min_element(live_.begin(), live_.end());
    ++*least;
    return static_cast<std::uint64_t>(least - live_.begin());
  }
  void give_back(std::uint64_t lane) {
    std::lock_guard lock(mutex_);
    --live_[lane];
  }

 private:
  std::mutex mutex_;
  std::vector<unsigned> live_;
};

Lanes& lanes() {
  static Lanes instance;
  return instance;
}

// A range's bytes, or the text of its failure.
using Item = std::expected<std::string, std::string>;

// What happened to one download since the stream last looked: a try was
// answered, or the pause after a failed try is over.
struct Event {
  std::uint64_t number;
  std::optional<std::expected<http::Response, http::Error>> answer;  // none: the pause is over
};

// Events arrive from client threads and timers at any time; the stream takes
// them only while it is asked. Every download has at most one event under
// way, so a send always finds room.
using Inbox = asio::experimental::concurrent_channel<void(boost::system::error_code, Event)>;

struct Waiting {
  std::uint64_t number;
  Item item;
  bool operator>(const Waiting& other) const { return number > other.number; }
};

// How many ranges the stream keeps in hand. An answer begins with one, so a
// client that takes its bytes slowly (a player under a rate limit, one whose
// reads have stopped) never has more than the range after the one it is
// taking fetched for it. Whenever the client has spent longer waiting for
// blocks than taking them since the last change, the window doubles, up to
// PROXY_CHUNK_CONCURRENCY: a client that keeps up gets ten ranges in flight.
// A client that turns slow (a whole window's blocks, each taken in more than
// 20 ms, while it hardly waited) halves it again.
class Window {
 public:
  std::size_t size() const { return size_; }

  void asked(Clock::time_point at) {
    if (returned_) taking_ += at - *returned_;
    if (waiting_ > taking_ && size_ < PROXY_CHUNK_CONCURRENCY) {
      resize(std::min(size_ * 2, PROXY_CHUNK_CONCURRENCY));
    } else if (size_ > 1 && taken_ >= size_ && taking_ > 8 * waiting_ && taking_ > taken_ * slow_take) {
      resize(std::max<std::size_t>(size_ / 2, 1));
    }
  }

  void handed(Clock::time_point asked, Clock::time_point now) {
    waiting_ += now - asked;
    returned_ = now;
    ++taken_;
  }

 private:
  static constexpr Clock::duration slow_take = std::chrono::milliseconds(20);

  void resize(std::size_t size) {
    size_ = size;
    waiting_ = taking_ = Clock::duration::zero();
    taken_ = 0;
  }

  std::size_t size_ = 1;
  Clock::duration waiting_{};  // since the last change: the client waiting for blocks
  Clock::duration taking_{};   // and the client taking them (from a block's hand-over to the next ask)
  std::size_t taken_ = 0;
  std::optional<Clock::time_point> returned_;
};

class ChunkStream final : public http::BodyPull {
 public:
  ChunkStream(ChunkList ranges, std::string url, UpstreamLimits limits)
      : ranges_(std::move(ranges)),
        url_(std::make_shared<const std::string>(std::move(url))),
        limits_(limits),
        lane_(lanes().take()),
        timing_(stream_timing()) {
    chunk_stream_started();
  }

  ~ChunkStream() override {
    if (inbox_ && !downloads_.empty()) {
      asio::co_spawn(executor_,
                     finish_into_cache(std::move(downloads_), inbox_, gate_, url_,
                                       timing_.dropped_answer_grace),
                     asio::detached);
    } else if (inbox_) {
      inbox_->close();
    }
    chunk_stream_ended();
    lanes().give_back(lane_);
  }

  asio::awaitable<http::BodyPiece> next() override {
    if (!inbox_) {
      executor_ = co_await asio::this_coro::executor;
      inbox_ = std::make_shared<Inbox>(executor_, 2 * PROXY_CHUNK_CONCURRENCY);
      gate_ = std::make_shared<http::ReadGate>();
    }
    const auto asked = timing_.clock->now();
    window_.asked(asked);

    // Refill the window of ranges in hand: downloading, or finished and waiting.
    while (downloads_.size() + waiting_.size() < window_.size()) {
      auto range = ranges_.next();
      if (!range) break;
      start(next_start_++, *range);
    }

    // The downloads read their bodies only while the stream is asked: during a
    // rate-limit pause, or while the client takes nothing, they stand still. A
    // client that asks again within a few milliseconds (it took the block at
    // once) keeps them going: stopping and resuming every transfer between two
    // blocks cost a fast client a fifth of its throughput.
    gate_->open();
    struct CloseOnExit {
      http::ReadGate& gate;
      ~CloseOnExit() { gate.close(std::chrono::milliseconds(5)); }
    } close_on_exit{*gate_};

    for (;;) {
      // Whatever has happened meanwhile is taken at once: waiting for it through
      // the run time would cost a thread hop per range.
      while (take_ready()) {
      }
      if (!waiting_.empty() && waiting_.top().number == next_to_hand_) {
        Item item = std::move(const_cast<Waiting&>(waiting_.top()).item);
        waiting_.pop();
        ++next_to_hand_;
        window_.handed(asked, timing_.clock->now());
        if (!item) co_return std::unexpected(http::Error{http::ErrorKind::body, std::move(item.error())});
        co_return std::move(*item);
      }
      if (downloads_.empty()) co_return std::nullopt;  // every range has been handed on

      auto [error, event] = co_await inbox_->async_receive(asio::as_tuple(asio::use_awaitable));
      if (error) co_return std::unexpected(http::Error{http::ErrorKind::body, "chunk stream interrupted"});
      handle(std::move(event));
    }
  }

 private:
  struct Download {
    Download(ChunkRange range, std::shared_ptr<const std::string> url, UpstreamLimits limits,
             const asio::any_io_executor& executor, std::string held)
        : download(range, std::move(url), limits), pause(executor), held(std::move(held)) {}
    ChunkDownload download;
    std::unique_ptr<http::FetchHandle> fetch;  // the try under way
    asio::steady_timer pause;                  // the pause after a failed try
    std::string held;                          // the range's first bytes, from the cache
  };

  // A media player drops an answer and at once asks again from where its own
  // reading stopped, and the ranges still downloading then are among the first
  // the new answer needs. They may finish into the cache for a moment; failed
  // tries are not retried, and whatever is still under way then is given up
  // (its request or pause, wherever it stands), so a client gone for good
  // costs little more than the ranges it had in hand.
  static asio::awaitable<void> finish_into_cache(std::map<std::uint64_t, Download> downloads,
                                                 std::shared_ptr<Inbox> inbox,
                                                 std::shared_ptr<http::ReadGate> gate,
                                                 std::shared_ptr<const std::string> url,
                                                 Clock::duration grace) {
    asio::steady_timer deadline(co_await asio::this_coro::executor, grace);
    deadline.async_wait([inbox](boost::system::error_code error) {
      if (!error) inbox->close();
    });
    gate->open();
    while (!downloads.empty()) {
      auto [error, event] = co_await inbox->async_receive(asio::as_tuple(asio::use_awaitable));
      if (error) break;
      auto found = downloads.find(event.number);
      if (found == downloads.end()) continue;
      Download& d = found->second;
      if (event.answer) {
        d.download.keep_announced_total(*event.answer);
        if (auto body = d.download.complete_body(*event.answer)) keep_fetched_chunk(*url, d.download.range().start, *body);
      }
      downloads.erase(found);
    }
    gate->close();
    inbox->close();
  }

  // A player that drops an answer and asks again from where it stopped reading
  // finds what was fetched for it beyond that point in the cache: only the
  // rest of a range is fetched.
  void start(std::uint64_t number, ChunkRange range) {
    std::string held = chunk_cache().take(*url_, range.start, range.end, Clock::now());
    if (held.size() == range.end - range.start + 1) {
      waiting_.push(Waiting{number, std::move(held)});
      return;
    }
    const ChunkRange rest{range.start + held.size(), range.end};
    auto [it, inserted] =
        downloads_.try_emplace(number, rest, url_, limits_, executor_, std::move(held));
    start_try(number, it->second);
  }

  void start_try(std::uint64_t number, Download& d) {
    d.fetch = d.download.start_try(lane_, gate_, [inbox = inbox_, number](std::expected<http::Response, http::Error> answer) {
      inbox->try_send(boost::system::error_code{}, Event{number, std::move(answer)});
    });
  }

  bool take_ready() {
    std::optional<Event> ready;
    inbox_->try_receive([&](boost::system::error_code error, Event event) {
      if (!error) ready.emplace(std::move(event));
    });
    if (!ready) return false;
    handle(std::move(*ready));
    return true;
  }

  void handle(Event event) {
    auto found = downloads_.find(event.number);
    if (found == downloads_.end()) return;
    Download& d = found->second;
    if (event.answer) {
      d.fetch.reset();
      if (auto body = d.download.judge(std::move(*event.answer))) {
        keep_fetched_chunk(*url_, d.download.range().start, *body);
        if (!d.held.empty()) body = std::move(d.held.append(*body));
        waiting_.push(Waiting{event.number, std::move(*body)});
        downloads_.erase(found);
        return;
      }
      // Pause after every failed try, the last one included, so a transient
      // upstream fault has time to clear.
      d.pause.expires_after(std::chrono::milliseconds(PROXY_CHUNK_RETRY_DELAY_MS));
      d.pause.async_wait([inbox = inbox_, number = event.number](boost::system::error_code error) {
        if (!error) inbox->try_send(boost::system::error_code{}, Event{number, std::nullopt});
      });
      return;
    }
    if (d.download.tries_left()) {
      start_try(event.number, d);
      return;
    }
    waiting_.push(Waiting{event.number, Item(std::unexpected(d.download.give_up()))});
    downloads_.erase(found);
  }

  ChunkList ranges_;
  std::shared_ptr<const std::string> url_;  // one text shared by every download of the stream
  UpstreamLimits limits_;
  std::uint64_t lane_;
  StreamTiming timing_;  // the window's clock and the grace of a dropped answer
  asio::any_io_executor executor_;
  std::shared_ptr<Inbox> inbox_;
  std::shared_ptr<http::ReadGate> gate_;
  Window window_;
  std::map<std::uint64_t, Download> downloads_;  // in flight or pausing, by start number
  std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> waiting_;
  std::uint64_t next_start_ = 0;
  std::uint64_t next_to_hand_ = 0;
};

}  // namespace

std::unique_ptr<http::BodyPull> make_chunk_stream(ChunkList ranges, std::string url,
                                                  UpstreamLimits limits) {
  return std::make_unique<ChunkStream>(std::move(ranges), std::move(url), limits);
}

}  // namespace velloscape::proxy
