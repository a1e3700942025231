#include "proxy/chunk_stream.hpp"

#include "proxy/chunk_memory.hpp"
#include "proxy/download_chunk.hpp"
#include "proxy/shared_http_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <queue>
#include <set>
#include <vector>

namespace velloscape::proxy {

namespace asio = boost::asio;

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
    if (live_.empty()) live_.assign(std::max(1u, init_shared_http_client().threads()), 0);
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

using Item = std::expected<std::string, std::string>;

// The downloads of one stream. They run on a strand of their own, so a slow
// consumer does not hold up the upstream transfers; the stream takes their
// results from a channel in whatever order they finish.
struct Downloads {
  explicit Downloads(const asio::any_io_executor& executor)
      : strand(asio::make_strand(executor)), finished(strand, PROXY_CHUNK_CONCURRENCY) {}

  asio::strand<asio::any_io_executor> strand;
  // Results, tagged with their start number. Never more than the window is in
  // flight, so a send always finds room.
  asio::experimental::concurrent_channel<void(boost::system::error_code, std::uint64_t, Item)> finished;

  // Touched on the strand only.
  std::map<std::uint64_t, asio::cancellation_signal> signals;
  std::set<std::uint64_t> running;
  std::vector<std::uint64_t> ended;  // signals that may be dropped once their download has fully left
  bool abandoned = false;
};

struct Waiting {
  std::uint64_t number;
  Item item;
  bool operator>(const Waiting& other) const { return number > other.number; }
};

class ChunkStream final : public BodySource {
 public:
  ChunkStream(ChunkList ranges, std::string url)
      : ranges_(std::move(ranges)),
        url_(std::make_shared<const std::string>(std::move(url))),
        lane_(lanes().take()) {
    chunk_stream_started();
  }

  ~ChunkStream() override {
    chunk_stream_ended();
    lanes().give_back(lane_);
    if (!downloads_) return;
    // Every download still in flight is given up wherever it stands (request,
    // body or pause); nothing is retried afterwards.
    asio::post(downloads_->strand, [downloads = downloads_] {
      downloads->abandoned = true;
      for (std::uint64_t number : downloads->running) {
        downloads->signals[number].emit(asio::cancellation_type::terminal);
      }
    });
  }

  asio::awaitable<std::optional<std::expected<std::string, std::string>>> next() override {
    if (!downloads_) downloads_ = std::make_shared<Downloads>(co_await asio::this_coro::executor);

    // Refill the window of ranges in hand: downloading, or finished and waiting.
    while (in_flight_ + waiting_.size() < PROXY_CHUNK_CONCURRENCY) {
      auto range = ranges_.next();
      if (!range) break;
      start_download(next_start_++, *range);
      ++in_flight_;
    }

    for (;;) {
      if (!waiting_.empty() && waiting_.top().number == next_to_hand_) {
        Item item = std::move(const_cast<Waiting&>(waiting_.top()).item);
        waiting_.pop();
        ++next_to_hand_;
        co_return item;
      }
      if (in_flight_ == 0) co_return std::nullopt;  // every range has been handed on

      // A result that is already there is taken at once: waiting for it through
      // the run time would cost a thread hop per range.
      std::optional<std::pair<std::uint64_t, Item>> ready;
      downloads_->finished.try_receive([&](boost::system::error_code error, std::uint64_t number, Item item) {
        if (!error) ready.emplace(number, std::move(item));
      });
      if (!ready) {
        auto [error, number, item] =
            co_await downloads_->finished.async_receive(asio::as_tuple(asio::use_awaitable));
        if (error) co_return Item(std::unexpected(std::string("chunk stream interrupted")));
        ready.emplace(number, std::move(item));
      }
      auto& [number, item] = *ready;
      --in_flight_;
      if (number == next_to_hand_) {
        ++next_to_hand_;
        co_return std::move(item);
      }
      waiting_.push(Waiting{number, std::move(item)});
    }
  }

 private:
  void start_download(std::uint64_t number, ChunkRange range) {
    asio::dispatch(downloads_->strand, [downloads = downloads_, number, range, url = url_, lane = lane_] {
      if (downloads->abandoned) return;
      for (std::uint64_t old : downloads->ended) downloads->signals.erase(old);
      downloads->ended.clear();
      downloads->running.insert(number);
      asio::co_spawn(downloads->strand, download_chunk(range.start, range.end, url, lane),
                     asio::bind_cancellation_slot(
                         downloads->signals[number].slot(),
                         [downloads, number](std::exception_ptr failure, std::optional<Item> item) {
                           downloads->running.erase(number);
                           downloads->ended.push_back(number);
                           if (failure || !item || downloads->abandoned) return;
                           downloads->finished.try_send(boost::system::error_code{}, number, std::move(*item));
                         }));
    });
  }

  ChunkList ranges_;
  std::shared_ptr<const std::string> url_;  // one text shared by every download of the stream
  std::uint64_t lane_;
  std::shared_ptr<Downloads> downloads_;
  std::uint64_t next_start_ = 0;
  std::uint64_t next_to_hand_ = 0;
  std::size_t in_flight_ = 0;
  std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> waiting_;
};

}  // namespace

std::unique_ptr<BodySource> make_chunk_stream(ChunkList ranges, std::string url) {
  return std::make_unique<ChunkStream>(std::move(ranges), std::move(url));
}

}  // namespace velloscape::proxy
