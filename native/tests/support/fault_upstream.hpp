#pragma once
// A small HTTP/1.1 upstream for tests of the proxy: it serves one virtual file of
// a given size (with Range) and can misbehave per request: reset after N body
// bytes, send a short body, answer another status, stall, answer late, or hold
// a range until the test releases it. Tests wait for what it reports (requests
// received, answers held, finished, abandoned) instead of for the clock.
// Plain sockets, one thread per connection, keep-alive; loopback only.

#include "support/test_socket.hpp"
#include "support/wait_until.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velloscape::test {

struct UpstreamRequest {
  std::size_t index = 0;  // 0 for the first request the upstream received
  std::string method;
  std::string target;     // path and query as sent
  std::string range;      // the Range header's value, "" when absent
  // The parsed "bytes=S-E" / "bytes=S-" range, E lowered to the last byte.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> bounds;
  std::chrono::steady_clock::time_point received;
};

struct FaultAction {
  enum class Kind {
    serve,       // 206 with the range's bytes (200 with the whole file without Range)
    reset,       // headers of a normal answer, `bytes` body bytes, then a TCP reset
    short_body,  // 206 whose Content-Length and body are only `bytes` long
    status,      // answer `status` with the whole file as its body (200) or a short text
    stall,       // send nothing until release_stalls() (then serve) or the client goes away
    hold,        // send nothing until the test releases the range (then serve) or the client goes away
    stall_body,  // headers and `bytes` body bytes, then nothing until released or gone
    close,       // close the connection without an answer
    not_http,    // a few bytes that are no HTTP answer at all, then close
    endless,     // 206 with the range's bytes and then more without end (no Content-Length),
                 // until the client goes away (or, for a client that reads on, 256 MiB)
    paced,  // serve, with `delay` before each 64 KiB piece of the body instead of before the answer
  };
  Kind kind = Kind::serve;
  std::uint64_t bytes = 0;
  int status = 200;
  // Waited before the answer (ended early when the client goes away).
  std::chrono::milliseconds delay{0};

  static FaultAction serve(std::chrono::milliseconds delay = {}) { return {Kind::serve, 0, 200, delay}; }
  static FaultAction reset_after(std::uint64_t n) { return {Kind::reset, n, 200, {}}; }
  static FaultAction short_body(std::uint64_t n) { return {Kind::short_body, n, 206, {}}; }
  static FaultAction answer_status(int code) { return {Kind::status, 0, code, {}}; }
  static FaultAction stall() { return {Kind::stall, 0, 200, {}}; }
  static FaultAction hold() { return {Kind::hold, 0, 200, {}}; }
  static FaultAction stall_body(std::uint64_t n) { return {Kind::stall_body, n, 200, {}}; }
  static FaultAction close_connection() { return {Kind::close, 0, 200, {}}; }
  static FaultAction not_http() { return {Kind::not_http, 0, 0, {}}; }
  static FaultAction endless() { return {Kind::endless, 0, 206, {}}; }
  static FaultAction paced(std::chrono::milliseconds between) {
    return {Kind::paced, 0, 200, between};
  }
};

class FaultUpstream {
 public:
  using Rule = std::function<FaultAction(const UpstreamRequest&)>;

  // Serves a virtual file of `size` bytes whose byte i is content_byte(i); `rule`
  // picks each request's behaviour (none: serve everything).
  explicit FaultUpstream(std::uint64_t size, Rule rule = {});
  ~FaultUpstream();
  FaultUpstream(const FaultUpstream&) = delete;
  FaultUpstream& operator=(const FaultUpstream&) = delete;

  int port() const { return port_; }
  // The URL of `path` on this upstream. It names this upstream alone in the
  // process, even when a later one gets the same port: the proxy keeps what it
  // fetched by URL for a while.
  std::string url(const std::string& path = "/video.mp4") const;
  void set_rule(Rule rule);
  // The virtual file is replaced by one of another size (same content bytes).
  void set_size(std::uint64_t size);

  // Stalled answers go on and are served normally.
  void release_stalls();

  // Held answers for the range that begins at `start` (0 for a request without
  // Range) go on, now and later, and are served normally.
  void release(std::uint64_t start);
  // The starts of the ranges whose answers are held now, in the order they came.
  std::vector<std::uint64_t> held() const;

  std::vector<UpstreamRequest> requests() const;
  // Waits until at least `count` requests have arrived; false at the time limit.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Answers whose client went away before the answer was complete.
  std::size_t abandoned_answers() const { return abandoned_.load(); }
  // Requests received whose answer is not over yet.
  std::size_t answers_in_progress() const { return in_progress_.load(); }
  // Body bytes handed to the sockets, over every answer so far.
  std::uint64_t body_bytes_sent() const { return body_bytes_sent_.load(); }
  // Waits until no answer is in progress; false at the time limit.
  bool wait_until_idle(std::chrono::milliseconds limit = state_guard) const;
  // The starts of the ranges (0 without Range) whose answers served what was
  // asked, whole (late, held or not), in the order they ended.
  std::vector<std::uint64_t> finished() const;

  static char content_byte(std::uint64_t index);
  static std::string content(std::uint64_t first, std::uint64_t last);  // inclusive

 private:
  void accept_loop();
  void serve_connection(socket_t fd);
  // false when the connection is to be closed.
  bool answer(socket_t fd, const UpstreamRequest& request, const FaultAction& action);
  // Waits while the peer keeps the connection open: for `limit`, or until
  // `released` (called under the mutex) says so; false when the peer went away
  // or the upstream stops.
  bool wait_while_open(socket_t fd, std::chrono::milliseconds limit);
  bool wait_while_open(socket_t fd, const std::function<bool()>& released);

  std::atomic<std::uint64_t> size_;
  socket_t listener_ = no_socket;
  int port_ = 0;
  unsigned instance_;  // counts the upstreams of the process
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Rule rule_;
  bool released_ = false;                  // release_stalls() was called
  std::vector<std::uint64_t> released_starts_;
  std::vector<std::uint64_t> holding_;     // starts of the answers held now
  std::vector<std::uint64_t> finished_;
  std::vector<UpstreamRequest> requests_;
  std::vector<socket_t> connections_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> abandoned_{0};
  std::atomic<std::size_t> in_progress_{0};
  std::atomic<std::uint64_t> body_bytes_sent_{0};
  std::thread acceptor_;
};

}  // namespace velloscape::test
