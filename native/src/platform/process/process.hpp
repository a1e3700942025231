#pragma once
// Starting programs: by bare name searched on PATH (or by a path), with
// arguments passed as they are (no shell on Linux; no console window on
// Windows), standard input from the null device.
//
// Two forms:
//   - captured: both outputs read whole through pipes, then the exit code;
//     blocking (`run_and_capture`) or through a handle that can be ended
//     (`RunningProgram`, `wait_until` for a deadline without holding a thread);
//   - detached (`spawn_detached`): fire and forget; the program's standard output
//     and error are ours, and it is reaped in the background so it never stays a
//     zombie.

#include "platform/os_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velloscape::platform::process {

// A failed start. `text` is what the user sees:
//   "program not found"                  the bare name was found nowhere on the search path;
//   "nul byte found in provided data"    the program name or an argument holds a NUL byte;
//   "<system message> (os error N)"      any other failure, N being `os_code`.
// `os_code` is the system's error number (errno; GetLastError() on Windows, where
// 740 means the program needs elevation); 0 for the NUL-byte case.
struct StartError {
  int os_code = 0;
  std::string text;
};

// What a captured run produced. `exit_code` is the program's exit status; on
// Linux a program ended by a signal counts as 128 + the signal number.
struct Output {
  std::uint32_t exit_code = 0;
  std::string standard_output;
  std::string standard_error;
};

// The system's message for an error number followed by " (os error N)".
using platform::os_error_text;

// A started program whose outputs are captured. Thread-safe: `wait` on one
// thread, `end` from any other. Destroying a handle whose program still runs
// ends the program and reaps it in the background.
class RunningProgram {
 public:
  static std::expected<std::shared_ptr<RunningProgram>, StartError> start(
      const std::string& program, const std::vector<std::string>& args);

  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Blocks until both outputs are closed and the program has ended; call once.
  Output wait();
  // Ends the program at once (together with what it started that shares its
  // outputs) if it has not been reaped yet. `wait` then returns soon after.
  void end();
  // The system's process id, for logs and tests.
  long id() const;

  struct Impl;

 private:
  explicit RunningProgram(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Starts the program and waits for it on the calling thread (use the blocking
// pool, never a run-time thread).
std::expected<Output, StartError> run_and_capture(const std::string& program,
                                                  const std::vector<std::string>& args);

// Waits for a started program on the blocking pool; the awaiting coroutine holds
// no thread. Completes with its output, or with nullopt when the deadline comes
// first: the program is then ended and reaped on the pool.
boost::asio::awaitable<std::optional<Output>> wait_until(std::shared_ptr<RunningProgram> program,
                                                         std::chrono::steady_clock::time_point deadline);

// Waits for a started program on the blocking pool, without a deadline; the
// awaiting coroutine holds no thread.
boost::asio::awaitable<Output> wait_on_pool(std::shared_ptr<RunningProgram> program);

// Starts the program without waiting for it. Standard input from the null device,
// standard output and error shared with this process. Returns once the program
// runs (or failed to start).
std::expected<void, StartError> spawn_detached(const std::string& program,
                                               const std::vector<std::string>& args);

// Starts the program and waits on the calling thread (use the blocking pool,
// never a run-time thread) until it ends. Standard input from the null device;
// nothing is captured (standard output and error as with the detached start).
// For a program that needs this process alive as its parent while it runs, such
// as one that asks the desktop for the user's consent on its parent's behalf.
// Gives the exit code; on Linux a program ended by a signal counts as 128 + the
// signal number.
std::expected<std::uint32_t, StartError> run_and_wait(const std::string& program,
                                                      const std::vector<std::string>& args);

}  // namespace velloscape::platform::process
