/*
 * Runs a loopback HTTP server for tests that serves a deterministic byte sequence of settable
 * size. For each request, a Rule picks a FaultAction: serve normally, delay, close or reset, send
 * a non-HTTP banner, stall until released, or hold a range until its start is released. Other
 * actions send a short, paced, endless or mid-stalled body, or force a status. An acceptor thread
 * starts one thread per connection, which parses and records requests and answers through answer.
 * The rule and the shared lists are guarded by mutex_, with changed_ signalling new requests, and
 * the destructor wakes blocked sockets before joining the threads.
 */
#include "support/fault_upstream.hpp"

#include "platform/ascii.hpp"
#include "support/test_socket.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace velloscape::test {

namespace {

using Clock = std::chrono::steady_clock;

bool send_text(socket_t fd, const std::string& text) { return send_all(fd, text.data(), text.size()); }

// Accepts only a whole run of decimal digits: an empty text, a sign, trailing characters or a
// value above 2^64-1 all give nullopt; e.g. "12a" fails.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Lingering on with a zero time makes closing this socket abort the connection rather than end it
// in order; the shutdown stops both directions straight away.
void reset_connection(socket_t fd) {
  linger option{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof option);
  ::shutdown(fd, shut_both);
}

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Whatever";
  }
}

}  // namespace

// The byte depends on its offset alone, so any range can be produced or checked without storing
// the body.
char FaultUpstream::content_byte(std::uint64_t index) {
  std::uint64_t x = index * 0x9E3779B97F4A7C15ull;
  return static_cast<char>((x >> 29) ^ (index >> 9));
}

// Bytes first through last inclusive, or empty when last < first; e.g. (10, 12) gives the three
// bytes at 10, 11 and 12.
std::string FaultUpstream::content(std::uint64_t first, std::uint64_t last) {
  std::string bytes;
  if (last < first) return bytes;
  bytes.resize(static_cast<std::size_t>(last - first + 1));
  for (std::uint64_t i = first; i <= last; ++i) bytes[static_cast<std::size_t>(i - first)] = content_byte(i);
  return bytes;
}

FaultUpstream::FaultUpstream(std::uint64_t size, Rule rule) : size_(size), rule_(std::move(rule)) {
  // A process-wide counter numbers the instances, so each server's URLs get their own path prefix.
  static std::atomic<unsigned> instances{0};
  instance_ = instances.fetch_add(1);
  start_sockets();
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Bound to loopback with port 0 left in the address, so the system picks a free port, which
  // getsockname reads back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 256) != 0) {
    throw std::runtime_error("fault upstream: cannot listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The acceptor starts last, once listener_ and port_ are set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Order matters here. stopping_ is set first so the loops end, and closing the listener and
// joining the acceptor stops new connections. The open sockets are then taken under the lock and
// woken, so any blocked recv, send or poll returns. They are closed only after every connection
// thread has joined, so no thread uses a closed socket or a reused number.
FaultUpstream::~FaultUpstream() {
  stopping_ = true;
  close_listener(listener_, acceptor_);
  std::vector<socket_t> open;
  {
    // Taken over: the connections' threads no longer close them.
    std::lock_guard lock(mutex_);
    open.swap(connections_);
  }
  for (socket_t fd : open) wake_blocked(fd);
  changed_.notify_all();
  for (auto& thread : threads_) thread.join();
  for (socket_t fd : open) close_after_wake(fd);
}

std::string FaultUpstream::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/upstream-" + std::to_string(instance_) + path;
}

void FaultUpstream::set_rule(Rule rule) {
  std::lock_guard lock(mutex_);
  rule_ = std::move(rule);
}

void FaultUpstream::set_size(std::uint64_t size) {
  // size_ is atomic, so it is set without the lock; an answer already under way keeps the size it
  // read.
  size_ = size;
}

// Polls the in-progress count every 5 ms and returns false if it is still above zero at the limit.
bool FaultUpstream::wait_until_idle(std::chrono::milliseconds limit) const {
  auto deadline = Clock::now() + limit;
  while (in_progress_.load() > 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Stall and stall_body waiters poll released_ between peer checks, so they see it at most about 10
// ms later; it stays set for later stalls too.
void FaultUpstream::release_stalls() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

// The start is never removed, so it also releases later holds with the same start.
void FaultUpstream::release(std::uint64_t start) {
  std::lock_guard lock(mutex_);
  released_starts_.push_back(start);
}

std::vector<std::uint64_t> FaultUpstream::held() const {
  std::lock_guard lock(mutex_);
  return holding_;
}

std::vector<std::uint64_t> FaultUpstream::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

std::vector<UpstreamRequest> FaultUpstream::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// serve_connection notifies changed_ after recording each request; returns true once at least
// count requests have arrived.
bool FaultUpstream::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void FaultUpstream::accept_loop() {
  while (!stopping_) {
    // An accept failure ends the loop when stopping_ is set and is retried otherwise.
    socket_t fd = ::accept(listener_, nullptr, nullptr);
    if (fd == no_socket) {
      if (stopping_) return;
      continue;
    }
    // The socket and its thread are registered together under the lock that the destructor takes
    // to claim connections_.
    std::lock_guard lock(mutex_);
    connections_.push_back(fd);
    threads_.emplace_back([this, fd] { serve_connection(fd); });
  }
}

namespace {

// Readable with nothing to read: the peer closed (or reset) its side. Waits at
// most 10 ms for a sign.
bool peer_left(socket_t fd) {
  // A readable socket whose one-byte peek gives 0 or an error has lost its peer, while pending
  // data means the peer is still there; the 10 ms poll paces the callers' loops.
  pollfd p{fd, POLLIN, 0};
  if (poll_sockets(&p, 1, 10) <= 0) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_PEEK) <= 0;
}

}  // namespace

// True when the delay runs out with the peer still connected; false if the peer leaves or the
// server stops.
bool FaultUpstream::wait_while_open(socket_t fd, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!stopping_) {
    if (Clock::now() >= deadline) return true;
    if (peer_left(fd)) return false;
  }
  return false;
}

// Checks released under mutex_ between peer checks; true once it holds, false if the peer leaves
// or the server stops.
bool FaultUpstream::wait_while_open(socket_t fd, const std::function<bool()>& released) {
  while (!stopping_) {
    {
      std::lock_guard lock(mutex_);
      if (released()) return true;
    }
    if (peer_left(fd)) return false;
  }
  return false;
}

bool FaultUpstream::answer(socket_t fd, const UpstreamRequest& request, const FaultAction& action) {
  using Kind = FaultAction::Kind;
  // Every kind except paced waits for the delay before answering, while paced spends its delay
  // between body pieces; a peer that leaves during the wait drops the connection.
  if (action.kind != Kind::paced && action.delay.count() > 0 && !wait_while_open(fd, action.delay))
    return false;
  if (action.kind == Kind::close) {
    reset_connection(fd);
    return false;
  }
  if (action.kind == Kind::not_http) {
    // The client gets a banner where an HTTP status line should be, and the connection ends.
    send_text(fd, "SSH-2.0-OpenSSH_9.2\r\nProtocol mismatch.\r\n");
    return false;
  }
  if (action.kind == Kind::stall) {
    if (!wait_while_open(fd, [this] { return released_; })) return false;
  }
  if (action.kind == Kind::hold) {
    // Holds are keyed by the range's first byte, or 0 without a range; e.g. a request for
    // bytes=1000- waits until release(1000).
    const std::uint64_t start = request.bounds ? request.bounds->first : 0;
    {
      std::lock_guard lock(mutex_);
      holding_.push_back(start);
    }
    bool released =
        wait_while_open(fd, [&] { return std::ranges::count(released_starts_, start) > 0; });
    {
      std::lock_guard lock(mutex_);
      // Only one entry for this start is erased, so other holds of the same start stay listed.
      holding_.erase(std::ranges::find(holding_, start));
    }
    if (!released) return false;
  }

  // The size is read once, so the head and body agree even if set_size runs meanwhile.
  const std::uint64_t size = size_.load();
  std::uint64_t first = 0;
  // For an empty body, last is 0 and length below is forced to 0, so size - 1 never wraps.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  int status = 200;
  if (request.bounds) {
    // A range starting at or past the end gets a 416 with the total size and no body, and the
    // connection is kept; e.g. bytes=100- on 100 bytes.
    if (request.bounds->first >= size) {
      send_text(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                        std::to_string(size) + "\r\nContent-Length: 0\r\n\r\n");
      return true;
    }
    first = request.bounds->first;
    // Clamped again to the size read here, which may differ from the one used when the range was
    // parsed.
    last = std::min(request.bounds->second, size - 1);
    status = 206;
  }
  std::uint64_t length = size == 0 ? 0 : last - first + 1;
  // A forced status ignores any range: the whole content for 200, and an empty body for anything
  // else.
  if (action.kind == Kind::status) {
    status = action.status;
    first = 0;
    length = status == 200 ? size : 0;
  }
  std::uint64_t announced = length;
  // The announced and sent lengths shrink together; e.g. 1000 bytes of a 5000-byte body, with
  // Content-Length 1000.
  if (action.kind == Kind::short_body) announced = length = std::min(length, action.bytes);

  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  head += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\n";
  if (action.kind == Kind::endless) {
    head += "Connection: close\r\n";  // the body ends only with the connection
  } else {
    head += "Content-Length: " + std::to_string(announced) + "\r\n";
  }
  // e.g. bytes=0-99 of 1000 gives "Content-Range: bytes 0-99/1000".
  if (status == 206) {
    head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
            std::to_string(size) + "\r\n";
  }
  head += "\r\n";
  if (!send_text(fd, head)) return false;
  // A HEAD request gets the head only, and the connection stays open.
  if (request.method == "HEAD") return true;

  std::uint64_t to_send = length;
  // reset and stall_body first send only action.bytes; reset then drops the connection, and
  // stall_body waits for release and sends the rest.
  if (action.kind == Kind::reset || action.kind == Kind::stall_body) to_send = std::min(length, action.bytes);
  // The body goes out in 64 KiB pieces; e.g. paced with 200 KiB and a 100 ms delay sends four
  // pieces over about 400 ms.
  constexpr std::uint64_t piece = 64 * 1024;
  for (std::uint64_t sent = 0; sent < to_send;) {
    if (action.kind == Kind::paced && !wait_while_open(fd, action.delay)) return false;
    std::uint64_t n = std::min(piece, to_send - sent);
    std::string bytes = content(first + sent, first + sent + n - 1);
    if (!send_all(fd, bytes.data(), bytes.size())) return false;
    body_bytes_sent_ += n;
    sent += n;
  }
  if (action.kind == Kind::endless) {
    // More than was asked, for as long as the client reads; a client that
    // never stops still gets an end.
    const std::string more(piece, 'x');
    // At most 256 MiB of filler, in 4096 pieces; the connection ends either way, since the body
    // has no length.
    for (std::uint64_t extra = 0; extra < (256ull << 20); extra += more.size()) {
      if (!send_all(fd, more.data(), more.size())) return false;
      body_bytes_sent_ += more.size();
    }
    return false;
  }
  if (action.kind == Kind::reset) {
    reset_connection(fd);
    return false;
  }
  if (action.kind == Kind::stall_body) {
    if (!wait_while_open(fd, [this] { return released_; })) return false;
    // Continues from where the first part stopped, at the same content offsets, so the body is
    // whole once released.
    for (std::uint64_t sent = to_send; sent < length;) {
      std::uint64_t n = std::min(piece, length - sent);
      std::string bytes = content(first + sent, first + sent + n - 1);
      if (!send_all(fd, bytes.data(), bytes.size())) return false;
      body_bytes_sent_ += n;
      sent += n;
    }
  }
  // true keeps the connection open for another request.
  return true;
}

void FaultUpstream::serve_connection(socket_t fd) {
  std::string buffer;
  char chunk[16384];
  while (!stopping_) {
    std::size_t end;
    // Reads until a blank line ends the head; bytes past it stay in buffer for the next request,
    // and a close or error first ends the connection.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      auto got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        end = std::string::npos;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    if (end == std::string::npos) break;
    std::string text = buffer.substr(0, end);
    buffer.erase(0, end + 4);

    UpstreamRequest request;
    request.received = Clock::now();
    std::size_t line_end = text.find("\r\n");
    // The method and target are taken from the request line by its first two spaces.
    std::string_view request_line(text.data(), line_end == std::string::npos ? text.size() : line_end);
    auto space1 = request_line.find(' ');
    auto space2 = request_line.find(' ', space1 + 1);
    request.method = std::string(request_line.substr(0, space1));
    request.target = std::string(request_line.substr(space1 + 1, space2 - space1 - 1));
    // Walks the header lines one CRLF at a time; the name is matched ignoring case, and a later
    // Range header replaces an earlier one.
    for (std::size_t at = line_end; at != std::string::npos && at < text.size();) {
      std::size_t next = text.find("\r\n", at + 2);
      std::string_view line(text.data() + at + 2, (next == std::string::npos ? text.size() : next) - at - 2);
      at = next;
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      if (platform::ascii::equals_ignoring_case(line.substr(0, colon), "range")) request.range = std::string(platform::ascii::trim_blanks(line.substr(colon + 1)));
    }
    // Only "bytes=a-b" and "bytes=a-" give bounds; e.g. bytes=100- on 1000 bytes gives (100, 999),
    // while bytes=5-2 or bytes=-500 give none and are served whole.
    if (request.range.starts_with("bytes=")) {
      std::string_view spec(request.range);
      spec.remove_prefix(6);
      auto dash = spec.find('-');
      if (dash != std::string_view::npos) {
        auto start = parse_number(spec.substr(0, dash));
        auto stop = spec.substr(dash + 1).empty() ? std::optional<std::uint64_t>(UINT64_MAX)
                                                  : parse_number(spec.substr(dash + 1));
        if (start && stop && *start <= *stop) {
          request.bounds = std::pair(*start, std::min(*stop, size_ == 0 ? 0 : size_ - 1));
        }
      }
    }

    // The request is recorded and the rule copied under one lock, so a set_rule made during an
    // answer applies only to later requests.
    Rule rule;
    {
      std::lock_guard lock(mutex_);
      request.index = requests_.size();
      requests_.push_back(request);
      rule = rule_;
    }
    changed_.notify_all();
    FaultAction action = rule ? rule(request) : FaultAction::serve();
    ++in_progress_;
    bool keep = answer(fd, request, action);
    using Kind = FaultAction::Kind;
    // deliberate kinds drop the connection on purpose; any other dropped connection counts as
    // abandoned, including every endless answer and a client that leaves during a delay.
    const bool deliberate = action.kind == Kind::reset || action.kind == Kind::close || action.kind == Kind::not_http;
    const bool serves = action.kind == Kind::serve || action.kind == Kind::stall || action.kind == Kind::hold ||
                        action.kind == Kind::stall_body || action.kind == Kind::paced;
    // Counted before the answer leaves the in-progress count, so a test that
    // sees nothing in progress sees every outcome.
    if (!keep && !deliberate) ++abandoned_;
    if (keep && serves) {
      std::lock_guard lock(mutex_);
      // finished_ records the range start of each completed serving answer.
      finished_.push_back(request.bounds ? request.bounds->first : 0);
    }
    --in_progress_;
    // A dropped connection ends the loop; a kept one waits for its next request.
    if (!keep) break;
  }
  bool ours = false;
  {
    // Forgotten before it is closed, so the destructor never touches a reused number.
    std::lock_guard lock(mutex_);
    // If the destructor has already claimed the socket, erase finds nothing, and the destructor
    // closes it.
    ours = std::erase(connections_, fd) > 0;
  }
  if (ours) close_socket(fd);
}

}  // namespace velloscape::test
