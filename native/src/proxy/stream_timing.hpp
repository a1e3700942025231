#pragma once
// Time as the bodies of proxied answers see it: the clock that the chunk
// stream's window and the throttle read, the throttle's pauses, and how long
// the downloads of a dropped answer may go on. The program keeps the defaults.
// A test puts in its own (a clock that moves only when the test says, pauses
// that are only recorded, a longer grace), so that what it checks follows from
// the events it causes, never from how quickly a busy machine happens to run.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

namespace velloscape::proxy {

class StreamClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~StreamClock() = default;
  virtual time_point now() = 0;
  // Resumes on the caller's executor after `length`; dropping the caller's
  // coroutine abandons the pause.
  virtual boost::asio::awaitable<void> pause(std::chrono::milliseconds length) = 0;
};

struct StreamTiming {
  // The steady clock and the run time's timers unless a test says otherwise.
  std::shared_ptr<StreamClock> clock;
  // How long the downloads of a dropped answer may go on to finish into the
  // chunk cache: a player asks again from where it stopped at once.
  std::chrono::milliseconds dropped_answer_grace{200};
};

// What a body made now uses; each body reads it once, when it is made.
StreamTiming stream_timing();

// For tests: the timing of the bodies made from now on (a null clock stands for
// the steady clock). Bodies made before keep theirs.
void set_stream_timing_for_tests(StreamTiming timing);

// The program's own timing.
StreamTiming default_stream_timing();

}  // namespace velloscape::proxy
