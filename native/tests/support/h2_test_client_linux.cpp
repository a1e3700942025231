/*
 * Drives an nghttp2 client session by hand over a blocking loopback socket. Requests are submitted
 * to the session, its outgoing bytes are pulled with nghttp2_session_mem_send and written to the
 * socket, and received bytes are fed back with nghttp2_session_mem_recv. Three callbacks route
 * headers, body chunks and stream closes into the H2Exchange that the stream id maps to in a
 * shared Context. pump_until is the single loop behind run and run_and_cancel, while
 * open_and_reset builds all its frames into one buffer and reads only afterwards. Nothing is sent
 * unless the constructor connected.
 */
#include "support/h2_test_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace velloscape::test {

namespace {

// Maps the stream ids returned by nghttp2_submit_request to the caller's exchanges. Only
// pump_until adds entries and nothing removes them, so the callbacks write into those exchanges
// for as long as the session reports frames on their streams.
struct Context {
  std::map<std::int32_t, H2Exchange*> streams;
};

nghttp2_session* as_session(void* session) { return static_cast<nghttp2_session*>(session); }

// Frames on streams missing from the map, such as the answers to open_and_reset's streams, are
// ignored. Returning 0 lets nghttp2 go on. ":status" fills status, and every other header, pseudo
// or not, is appended in arrival order.
int on_header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t name_length,
              const uint8_t* value, size_t value_length, uint8_t, void* user) {
  auto* context = static_cast<Context*>(user);
  auto found = context->streams.find(frame->hd.stream_id);
  if (found == context->streams.end()) return 0;
  std::string key(reinterpret_cast<const char*>(name), name_length);
  std::string text(reinterpret_cast<const char*>(value), value_length);
  if (key == ":status") {
    found->second->status = std::stoi(text);
  } else {
    found->second->headers.emplace_back(std::move(key), std::move(text));
  }
  return 0;
}

// Chunks are appended as they arrive, so body.size() is the count that pump_until compares with
// cancel_after.
int on_data(nghttp2_session*, uint8_t, int32_t stream_id, const uint8_t* data, size_t length, void* user) {
  auto* context = static_cast<Context*>(user);
  auto found = context->streams.find(stream_id);
  if (found != context->streams.end()) found->second->body.append(reinterpret_cast<const char*>(data), length);
  return 0;
}

// `code` is the HTTP/2 error code the stream ended with: NO_ERROR for a normal end, otherwise the
// reset code either side used.
int on_close(nghttp2_session*, int32_t stream_id, uint32_t code, void* user) {
  auto* context = static_cast<Context*>(user);
  auto found = context->streams.find(stream_id);
  if (found != context->streams.end()) {
    found->second->closed = true;
    found->second->close_code = code;
  }
  return 0;
}

}  // namespace

// Returns the first header with exactly this name. The match is case-sensitive, which fits HTTP/2,
// where names arrive in lowercase.
std::optional<std::string> H2Exchange::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// When connect fails, fd_ is -1 and no session is made, so connected() is false and every later
// call returns false or 0. The empty SETTINGS frame is only queued here; it goes out, after
// nghttp2's client preface, with the first flush.
H2TestClient::H2TestClient(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // Like real clients: small frames such as window updates go out at once.
  int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, &on_header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &on_data);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &on_close);
  nghttp2_session* session = nullptr;
  auto* context = new Context();
  context_ = context;
  nghttp2_session_client_new(&session, callbacks, context);
  // The session keeps its own copy of the callbacks, so the set can be freed at once.
  nghttp2_session_callbacks_del(callbacks);
  nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, nullptr, 0);
  session_ = session;
}

// The session is deleted before the Context that its callbacks write into.
H2TestClient::~H2TestClient() {
  if (session_) nghttp2_session_del(as_session(session_));
  delete static_cast<Context*>(context_);
  if (fd_ >= 0) ::close(fd_);
}

// Every exchange waits for its stream to close; none is cancelled.
bool H2TestClient::run(std::vector<H2Exchange>& exchanges, double seconds) {
  std::vector<H2Exchange*> pending;
  for (auto& exchange : exchanges) pending.push_back(&exchange);
  return pump_until(pending, std::nullopt, seconds);
}

bool H2TestClient::run_and_cancel(H2Exchange& exchange, std::size_t bytes, double seconds,
                                  std::function<bool()> ready) {
  return pump_until({&exchange}, bytes, seconds, ready);
}

// Each request's HEADERS is serialized before its RST_STREAM is submitted, so in `frames` every
// reset comes right after its own HEADERS. All of it is written in one burst, and only then is the
// connection read.
std::uint32_t H2TestClient::open_and_reset(const std::string& path, int count, double seconds) {
  if (!connected()) return 0;
  auto* session = as_session(session_);
  // Header names and values point into strings that outlive the submit call, and
  // nghttp2_submit_request copies them.
  auto nv = [](const char* name, const std::string& value) {
    return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name)),
                      reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), std::char_traits<char>::length(name),
                      value.size(), NGHTTP2_NV_FLAG_NONE};
  };
  const std::string method = "GET", scheme = "http", authority = "127.0.0.1";
  nghttp2_nv headers[] = {nv(":method", method), nv(":scheme", scheme), nv(":authority", authority), nv(":path", path)};
  std::string frames;
  for (int i = 0; i < count; ++i) {
    int32_t id = nghttp2_submit_request(session, nullptr, headers, 4, nullptr, nullptr);
    // A negative id is an nghttp2 error: no more requests are made, but the frames built so far
    // are still sent.
    if (id < 0) break;
    // Sent right after its HEADERS: the stream ends before any answer could.
    for (const uint8_t* data = nullptr;;) {
      ssize_t length = nghttp2_session_mem_send(session, &data);
      if (length <= 0) break;
      frames.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
    nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
  }
  // Flushes the reset that was submitted last.
  for (const uint8_t* data = nullptr;;) {
    ssize_t length = nghttp2_session_mem_send(session, &data);
    if (length <= 0) break;
    frames.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  }
  // Partial sends are resumed. A failed send only stops writing, and the read phase still runs.
  for (std::size_t sent = 0; sent < frames.size();) {
    ssize_t n = ::send(fd_, frames.data() + sent, frames.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{fd_, POLLIN, 0};
    // Reading ends when the deadline passes, when poll fails, or when nothing arrives in the time
    // that is left.
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    // Errors from mem_recv are not checked, so reading goes on. The received SETTINGS still update
    // the session's view of the server.
    nghttp2_session_mem_recv(session, reinterpret_cast<uint8_t*>(buffer), static_cast<size_t>(n));
  }
  return nghttp2_session_get_remote_settings(session, NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS);
}

// Requests are sent for all exchanges, and true comes back only once every one of them has closed.
// With cancel_after, only exchanges.front() is reset. That happens once its status has arrived,
// its body holds at least that many bytes, and `ready` (when given) returns true.
bool H2TestClient::pump_until(const std::vector<H2Exchange*>& exchanges,
                              std::optional<std::size_t> cancel_after, double seconds,
                              const std::function<bool()>& ready) {
  if (!connected()) return false;
  auto* session = as_session(session_);
  auto& context = *static_cast<Context*>(context_);
  std::string authority = "127.0.0.1";
  for (auto* exchange : exchanges) {
    std::string scheme = "http";
    auto nv = [](const std::string& name, const std::string& value) {
      return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                        reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(),
                        value.size(), NGHTTP2_NV_FLAG_NONE};
    };
    std::string m = ":method", s = ":scheme", a = ":authority", p = ":path";
    nghttp2_nv headers[] = {nv(m, exchange->method), nv(s, scheme), nv(a, authority), nv(p, exchange->path)};
    int32_t id = nghttp2_submit_request(session, nullptr, headers, 4, nullptr, nullptr);
    // Requests submitted before the failure stay queued in the session.
    if (id < 0) return false;
    context.streams[id] = exchange;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool cancelled = false;
  for (;;) {
    // Flush what the session has to say.
    for (;;) {
      const uint8_t* data = nullptr;
      ssize_t length = nghttp2_session_mem_send(session, &data);
      // A negative value is a fatal session error; zero means nothing is left to send.
      if (length < 0) return false;
      if (length == 0) break;
      ssize_t sent = 0;
      while (sent < length) {
        ssize_t n = ::send(fd_, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
      }
    }
    bool all_closed = true;
    for (auto* exchange : exchanges) all_closed = all_closed && exchange->closed;
    if (all_closed) return true;
    // Waiting only for `ready`: the socket is looked at in short turns.
    bool awaiting_ready = false;
    // A nonzero status means the response head has arrived.
    if (cancel_after && !cancelled && exchanges.front()->status != 0 &&
        exchanges.front()->body.size() >= *cancel_after) {
      if (!ready || ready()) {
        // The front exchange's stream id is found by searching the map for its pointer.
        for (auto& [id, exchange] : context.streams) {
          if (exchange == exchanges.front())
            nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
        }
        cancelled = true;
        // Going back to the flush sends the RST_STREAM before the next wait. The stream then
        // counts as closed once nghttp2 reports its close.
        continue;
      }
      awaiting_ready = true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{fd_, POLLIN, 0};
    // While only `ready` is awaited, poll waits at most 10 ms, so `ready` is checked again even
    // with no traffic. Otherwise the whole time left is given, so a zero result means the deadline
    // passed.
    const int polled = ::poll(
        &fd, 1, static_cast<int>(awaiting_ready ? std::min<long>(left.count(), 10) : left.count()));
    if (polled < 0 || (polled == 0 && !awaiting_ready)) return false;
    if (polled == 0) continue;
    char buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // An orderly close or a receive error by the peer ends the loop with false, even if some
    // exchanges have already finished.
    if (n <= 0) return false;
    if (nghttp2_session_mem_recv(session, reinterpret_cast<uint8_t*>(buffer), static_cast<size_t>(n)) < 0) {
      return false;
    }
  }
}

}  // namespace velloscape::test
