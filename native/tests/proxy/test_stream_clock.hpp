#pragma once
// The proxy's stream clock in tests (see proxy/stream_timing.hpp): it stands
// still until the test moves it, and its pauses pass at once, each recorded.
// What a window or a throttle then decides follows from what the test says
// happened, not from how fast the machine ran.

#include "proxy/stream_timing.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velloscape::test {

class TestStreamClock final : public proxy::StreamClock {
 public:
  time_point now() override;
  // Moves the clock on by `length` and returns at once.
  boost::asio::awaitable<void> pause(std::chrono::milliseconds length) override;

  void advance(std::chrono::steady_clock::duration length);
  // Every pause asked for, in order.
  std::vector<std::chrono::milliseconds> pauses() const;

  // The client of a chunk stream: while it is bound, advance_while_client_waits
  // moves the clock from a handler on the client's executor. A single-threaded
  // client that never suspends between taking a block and asking for the next
  // runs such a handler only while it is suspended inside next(): the time
  // counts as waiting for a block, never as taking one.
  class Binding {
   public:
    explicit Binding(TestStreamClock& clock) : clock_(&clock) {}
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    ~Binding();

   private:
    TestStreamClock* clock_;
  };
  [[nodiscard]] std::unique_ptr<Binding> bind_client(boost::asio::any_io_executor client);
  // From any thread: moves the clock on while the bound client waits, and
  // returns once it has moved (at once, moving it, when no client is bound).
  void advance_while_client_waits(std::chrono::steady_clock::duration length);

 private:
  mutable std::mutex mutex_;
  time_point now_{};
  std::vector<std::chrono::milliseconds> pauses_;
  std::optional<boost::asio::any_io_executor> client_;
};

// Bodies made while it lives use `clock` (null: the steady clock) and `grace`
// for a dropped answer's downloads; then the program's own timing again.
class ScopedStreamTiming {
 public:
  explicit ScopedStreamTiming(
      std::shared_ptr<proxy::StreamClock> clock,
      std::chrono::milliseconds grace = proxy::default_stream_timing().dropped_answer_grace);
  ~ScopedStreamTiming();
  ScopedStreamTiming(const ScopedStreamTiming&) = delete;
  ScopedStreamTiming& operator=(const ScopedStreamTiming&) = delete;
};

}  // namespace velloscape::test
