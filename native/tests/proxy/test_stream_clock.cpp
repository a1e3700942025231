/*
 * A stream clock that moves only when it is told to: pause() adds its length and records it
 * without waiting, and advance() adds time without recording it. One mutex guards the time, the
 * pauses and the bound client's executor, so test threads and proxy threads may share the clock.
 * ScopedStreamTiming installs a clock and grace for its lifetime and restores the default timing
 * afterwards.
 */
#include "test_stream_clock.hpp"

#include "support/wait_until.hpp"

#include <boost/asio/post.hpp>

#include <future>

namespace velloscape::test {

namespace asio = boost::asio;

TestStreamClock::time_point TestStreamClock::now() {
  std::lock_guard lock(mutex_);
  return now_;
}

asio::awaitable<void> TestStreamClock::pause(std::chrono::milliseconds length) {
  {
    std::lock_guard lock(mutex_);
    now_ += length;
    pauses_.push_back(length);
  }
  co_return;
}

void TestStreamClock::advance(std::chrono::steady_clock::duration length) {
  std::lock_guard lock(mutex_);
  now_ += length;
}

std::vector<std::chrono::milliseconds> TestStreamClock::pauses() const {
  std::lock_guard lock(mutex_);
  return pauses_;
}

// A second binding replaces the executor of the first.
std::unique_ptr<TestStreamClock::Binding> TestStreamClock::bind_client(
    asio::any_io_executor client) {
  std::lock_guard lock(mutex_);
  client_ = std::move(client);
  return std::make_unique<Binding>(*this);
}

TestStreamClock::Binding::~Binding() {
  std::lock_guard lock(clock_->mutex_);
  clock_->client_.reset();
}

void TestStreamClock::advance_while_client_waits(std::chrono::steady_clock::duration length) {
  // The handler holds the promise through a shared_ptr, so it stays alive if the wait below ends
  // first.
  auto moved = std::make_shared<std::promise<void>>();
  auto done = moved->get_future();
  {
    std::lock_guard lock(mutex_);
    if (!client_) {
      now_ += length;
      return;
    }
    // Posted while bound, so the client's io_context still exists. A handler it
    // destroys unrun breaks the promise, which ends the wait as well.
    asio::post(*client_, [this, length, moved] {
      advance(length);
      moved->set_value();
    });
  }
  // The wait is bounded by state_guard.
  done.wait_for(state_guard);
}

ScopedStreamTiming::ScopedStreamTiming(std::shared_ptr<proxy::StreamClock> clock,
                                       std::chrono::milliseconds grace) {
  proxy::StreamTiming timing;
  timing.clock = std::move(clock);
  timing.dropped_answer_grace = grace;
  proxy::set_stream_timing_for_tests(std::move(timing));
}

ScopedStreamTiming::~ScopedStreamTiming() {
  proxy::set_stream_timing_for_tests(proxy::default_stream_timing());
}

}  // namespace velloscape::test
