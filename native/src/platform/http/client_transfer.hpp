#pragma once
// Inside of the HTTP client: one transfer (a curl easy handle and what the
// awaiting side sees of it) and the client threads that drive transfers.

#include "platform/http/client.hpp"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velloscape::platform::http::detail {

class Worker;

// What the awaiting side waits for.
enum class Wait { none, head, piece, done };

// One GET. Created by the awaiting side, driven by one worker's thread. The
// fields under "client thread only" are touched by that thread alone; the rest
// is guarded by `mutex`.
struct Transfer : std::enable_shared_from_this<Transfer> {
  Worker* worker = nullptr;
  bool stream_mode = false;  // pieces handed on as they come (BodyStream) or the whole body (fetch)
  FetchOptions fetch_options;
  std::string request_url;  // as given
  std::string display_url;  // for error texts: serialised without user information
  std::vector<std::string> header_lines;  // "name: value"
  std::optional<long> timeout_ms;
  std::optional<std::uint64_t> body_limit;
  std::optional<std::chrono::steady_clock::duration> idle_timeout;
  DestinationCheck check_destination;

  // client thread only
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  ResponseHead pending;  // the answer whose header lines are arriving
  bool head_seen = false;
  bool stopped_on_status = false;  // the required status did not come: ended on purpose
  std::uint64_t body_taken = 0;    // body bytes accepted, against body_limit
  // When the server last sent a byte (or the transfer started, or was resumed
  // after a pause of the reader's): the idle time counts from here.
  std::chrono::steady_clock::time_point heard_at{};
  std::optional<std::string> refusal;  // the destination check refused a request

  std::mutex mutex;
  bool head_ready = false;
  ResponseHead head;
  std::string buffer;   // body bytes not yet taken
  bool paused = false;  // the consumer lags, or its read gate is closed: curl holds the data until resumed
  bool done = false;
  std::optional<Error> error;
  bool cancel_requested = false;
  Wait waiting = Wait::none;
  // Called (outside the lock) once the awaited condition holds; posts the
  // result to the awaiting side's executor.
  std::move_only_function<void()> wake;
  // A wake taken out and running, on this thread; `woken` is signalled once it
  // has run and been destroyed.
  std::optional<std::thread::id> waking;
  std::condition_variable woken;

  ~Transfer();
};

// Buffered body bytes above which a streamed transfer is paused until the
// consumer catches up: bounds memory per stream.
inline constexpr std::size_t stream_high_water = 512 * 1024;

// A client thread: owns a curl multi handle (and with it a connection pool) and
// every easy handle added to it. Other threads talk to it through commands.
class Worker {
 public:
  explicit Worker(bool pooled);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void add(std::shared_ptr<Transfer> transfer);
  void cancel(std::shared_ptr<Transfer> transfer);
  void resume(std::shared_ptr<Transfer> transfer);
  bool pooled() const { return pooled_; }

 private:
  enum class Command { add, cancel, resume };
  void post(Command command, std::shared_ptr<Transfer> transfer);
  void run();
  void start(const std::shared_ptr<Transfer>& transfer);
  // Makes the transfer's easy handle; false when curl refuses an option.
  bool configure(Transfer& transfer);
  // Ends a transfer that could not be started with the builder error.
  void refuse(const std::shared_ptr<Transfer>& transfer);
  void finish(const std::shared_ptr<Transfer>& transfer, CURLcode result, bool cancelled);
  // Ends the transfers whose server has been silent for their idle time; the
  // milliseconds until the next one would run out (at most `longest`).
  long end_silent_transfers(long longest);

  bool pooled_;
  CURLM* multi_ = nullptr;
  std::mutex commands_mutex_;
  std::vector<std::pair<Command, std::shared_ptr<Transfer>>> commands_;
  std::atomic<bool> stopping_{false};
  // Transfers in the multi handle, found back from their easy handle's private pointer.
  std::vector<std::shared_ptr<Transfer>> active_;
  std::thread thread_;
};

// Runs `transfer->wake` when what it waits for holds, and destroys it before
// `waking` is cleared. Call without the lock.
void notify(Transfer& transfer);

// The credentials-free form of a URL for error texts.
std::string display_url(std::string_view url);

}  // namespace velloscape::platform::http::detail
