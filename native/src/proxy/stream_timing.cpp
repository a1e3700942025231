#include "proxy/stream_timing.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <mutex>

namespace velloscape::proxy {

namespace asio = boost::asio;

namespace {

class SteadyClock final : public StreamClock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }

  asio::awaitable<void> pause(std::chrono::milliseconds length) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, length);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
};

// Set by tests from their own thread while earlier answers still stream on
// run-time threads: guarded by its mutex, copied out whole.
struct Current {
  std::mutex mutex;
  StreamTiming timing = default_stream_timing();
};

Current& current() {
  static auto* instance = new Current();
  return *instance;
}

}  // namespace

StreamTiming default_stream_timing() {
  // Never destroyed: answers may still stream while the process ends.
  static const auto* steady = new std::shared_ptr<StreamClock>(std::make_shared<SteadyClock>());
  StreamTiming timing;
  timing.clock = *steady;
  return timing;
}

StreamTiming stream_timing() {
  Current& c = current();
  std::lock_guard lock(c.mutex);
  return c.timing;
}

void set_stream_timing_for_tests(StreamTiming timing) {
  if (!timing.clock) timing.clock = default_stream_timing().clock;
  Current& c = current();
  std::lock_guard lock(c.mutex);
  c.timing = std::move(timing);
}

}  // namespace velloscape::proxy
