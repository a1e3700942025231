// Cleartext HTTP/2 connections on nghttp2's server session. Everything of one
// connection runs on its strand: the reader feeds the session, the writer
// drains it, and each stream's task runs the handler and pulls its body. The
// session's data provider takes blocks as the peer's flow-control window
// allows; the task pulls the next block only when the queue has room, so a
// slow stream never gathers more than two blocks.

#include "platform/ascii.hpp"
#include "platform/http/server_internal.hpp"

#include <nghttp2/nghttp2.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace velloscape::platform::http::detail {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Blocks a stream may hold ready beyond the one being sent.
constexpr std::size_t queued_blocks_limit = 2;

struct Stream {
  explicit Stream(std::int32_t stream_id, const asio::any_io_executor& executor)
      : id(stream_id),
        room(executor, asio::steady_timer::time_point::max()),
        closing(executor, asio::steady_timer::time_point::max()) {}

  std::int32_t id;
  ServerRequest request;
  bool head = false;
  bool started = false;
  bool closed = false;  // reset by the peer, or finished: the session forgot it

  // Whole-text body.
  std::string whole;
  std::size_t whole_sent = 0;
  bool has_whole = false;

  // Body of blocks.
  std::unique_ptr<BodyPull> source;
  std::deque<std::string> blocks;
  std::size_t front_sent = 0;
  bool ended = false;     // the source gave its end
  bool failed = false;    // the source failed: reset once the blocks before it are out
  std::optional<std::uint64_t> announced;  // the answer's content-length, when it has one
  std::uint64_t pulled = 0;
  bool deferred = false;  // the data provider waits for a block
  asio::steady_timer room;     // cancelled when the provider frees a place in `blocks`
  asio::steady_timer closing;  // cancelled when the stream closes
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<Handler> handler)
      : socket_(std::move(socket)),
        handler_(std::move(handler)),
        wake_(socket_.get_executor(), asio::steady_timer::time_point::max()) {}

  ~Connection() {
    if (session_) nghttp2_session_del(session_);
  }

  asio::awaitable<void> run(std::string initial) {
    if (!open_session()) co_return;
    if (!initial.empty() && !feed(initial.data(), initial.size())) co_return;
    co_await (read_loop() || write_loop());
    finish();
  }

 private:
  bool open_session() {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) return false;
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &on_header);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &on_frame_recv);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &on_stream_close);
    int created = nghttp2_session_server_new(&session_, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    if (created != 0) {
      session_ = nullptr;
      return false;
    }
    std::array<nghttp2_settings_entry, 1> settings{{{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}}};
    return nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings.data(), settings.size()) == 0;
  }

  bool feed(const char* data, std::size_t size) {
    auto consumed = nghttp2_session_mem_recv(session_, reinterpret_cast<const std::uint8_t*>(data), size);
    auto ready = std::exchange(ready_, {});
    if (consumed < 0) return false;
    for (auto& stream : ready) {
      if (!stream->closed) {
        asio::co_spawn(socket_.get_executor(), serve_stream(shared_from_this(), std::move(stream)), asio::detached);
      }
    }
    signal_write();
    return true;
  }

  void signal_write() { wake_.cancel(); }

  bool session_done() const {
    return !nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_);
  }

  asio::awaitable<void> read_loop() {
    std::array<char, 16384> buffer;
    for (;;) {
      auto [error, read] = co_await socket_.async_read_some(asio::buffer(buffer), use_tuple);
      if (error || dead_) co_return;
      if (!feed(buffer.data(), read) || session_done()) co_return;
    }
  }

  asio::awaitable<void> write_loop() {
    std::string out;
    for (;;) {
      if (dead_) co_return;
      out.clear();
      for (;;) {
        const std::uint8_t* data = nullptr;
        auto length = nghttp2_session_mem_send(session_, &data);
        if (length < 0) co_return;
        if (length == 0) break;
        out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
        if (out.size() >= 1048576) break;
      }
      if (!out.empty()) {
        auto [error, written] = co_await asio::async_write(socket_, asio::buffer(out), use_tuple);
        if (error) co_return;
        continue;
      }
      if (session_done()) co_return;
      wake_.expires_at(asio::steady_timer::time_point::max());
      co_await wake_.async_wait(use_tuple);
      // A cancelled wait is either a wake-up or the end of the connection.
      auto state = co_await asio::this_coro::cancellation_state;
      if (state.cancelled() != asio::cancellation_type::none) co_return;
    }
  }

  // The connection is over: every stream's task gives up, its body with it.
  void finish() {
    dead_ = true;
    auto streams = std::move(streams_);
    streams_.clear();
    for (auto& [id, stream] : streams) {
      stream->closed = true;
      stream->closing.cancel();
      stream->room.cancel();
    }
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  std::shared_ptr<Stream> find(std::int32_t id) {
    auto found = streams_.find(id);
    return found == streams_.end() ? nullptr : found->second;
  }

  static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    auto* self = static_cast<Connection*>(user);
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
      self->streams_[frame->hd.stream_id] =
          std::make_shared<Stream>(frame->hd.stream_id, self->socket_.get_executor());
    }
    return 0;
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                       std::size_t name_length, const std::uint8_t* value, std::size_t value_length,
                       std::uint8_t, void* user) {
    auto* self = static_cast<Connection*>(user);
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    auto stream = self->find(frame->hd.stream_id);
    if (!stream) return 0;
    std::string_view key(reinterpret_cast<const char*>(name), name_length);
    std::string text(reinterpret_cast<const char*>(value), value_length);
    if (key == ":method") {
      stream->request.method = std::move(text);
    } else if (key == ":path") {
      stream->request.target = std::move(text);
    } else if (key == ":authority") {
      stream->request.headers.push_back({"host", std::move(text)});
    } else if (!key.starts_with(':')) {
      stream->request.headers.push_back({std::string(key), std::move(text)});
    }
    return 0;
  }

  static int on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    auto* self = static_cast<Connection*>(user);
    bool request_end = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
                       (frame->hd.flags & NGHTTP2_FLAG_END_STREAM);
    if (!request_end) return 0;
    auto stream = self->find(frame->hd.stream_id);
    if (!stream || stream->started) return 0;
    stream->started = true;
    stream->head = stream->request.method == "HEAD";
    // Started once the bytes at hand are read: a reset among them (a client
    // opening and resetting streams in one burst) ends the stream before any
    // work, upstream requests included, is begun for it.
    self->ready_.push_back(std::move(stream));
    return 0;
  }

  static int on_stream_close(nghttp2_session*, std::int32_t id, std::uint32_t, void* user) {
    auto* self = static_cast<Connection*>(user);
    auto found = self->streams_.find(id);
    if (found == self->streams_.end()) return 0;
    auto stream = found->second;
    self->streams_.erase(found);
    stream->closed = true;
    // The client reset the stream, or the answer is complete: either way the
    // body is no longer wanted.
    stream->closing.cancel();
    stream->room.cancel();
    return 0;
  }

  static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t* out, std::size_t length,
                           std::uint32_t* flags, nghttp2_data_source* source, void*) {
    auto* stream = static_cast<Stream*>(source->ptr);
    if (stream->has_whole) {
      std::size_t count = std::min(length, stream->whole.size() - stream->whole_sent);
      std::memcpy(out, stream->whole.data() + stream->whole_sent, count);
      stream->whole_sent += count;
      if (stream->whole_sent == stream->whole.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
      return static_cast<ssize_t>(count);
    }
    std::size_t copied = 0;
    bool freed = false;
    while (copied < length && !stream->blocks.empty()) {
      const std::string& front = stream->blocks.front();
      std::size_t count = std::min(length - copied, front.size() - stream->front_sent);
      std::memcpy(out + copied, front.data() + stream->front_sent, count);
      copied += count;
      stream->front_sent += count;
      if (stream->front_sent == front.size()) {
        stream->blocks.pop_front();
        stream->front_sent = 0;
        freed = true;
      }
    }
    if (freed) stream->room.cancel();
    if (stream->blocks.empty() && stream->failed && copied == 0) {
      // Resets the stream with INTERNAL_ERROR, after every earlier byte.
      return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    }
    if (stream->blocks.empty() && stream->ended) {
      *flags |= NGHTTP2_DATA_FLAG_EOF;
      return static_cast<ssize_t>(copied);
    }
    if (copied == 0) {
      stream->deferred = true;
      return NGHTTP2_ERR_DEFERRED;
    }
    return static_cast<ssize_t>(copied);
  }

  void resume(Stream& stream) {
    if (stream.deferred) {
      stream.deferred = false;
      nghttp2_session_resume_data(session_, stream.id);
    }
    signal_write();
  }

  void reset(Stream& stream) {
    nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream.id, NGHTTP2_INTERNAL_ERROR);
    signal_write();
  }

  // Answers one stream until it is done or closed; closing it cancels the
  // handler or the body's pull wherever they wait.
  static asio::awaitable<void> serve_stream(std::shared_ptr<Connection> self, std::shared_ptr<Stream> stream) {
    if (stream->closed || self->dead_) co_return;
    try {
      co_await (self->answer(*stream) || wait_closed(*stream));
    } catch (const std::exception&) {
    }
    stream->source.reset();
  }

  static asio::awaitable<void> wait_closed(Stream& stream) {
    while (!stream.closed) {
      stream.closing.expires_at(asio::steady_timer::time_point::max());
      co_await stream.closing.async_wait(use_tuple);
      auto state = co_await asio::this_coro::cancellation_state;
      if (state.cancelled() != asio::cancellation_type::none) co_return;
    }
  }

  asio::awaitable<void> answer(Stream& stream) {
    try {
      ServerResponse response;
      try {
        response = co_await handler_->handle(std::move(stream.request));
      } catch (const std::exception&) {
        if (!stream.closed && !dead_) reset(stream);
        co_return;
      }
      if (stream.closed || dead_) co_return;
      if (!submit(stream, std::move(response))) {
        reset(stream);
        co_return;
      }
      signal_write();
      if (stream.source) co_await pump(stream);
    } catch (const std::exception&) {
      // Cancelled because the stream closed.
    }
  }

  bool submit(Stream& stream, ServerResponse response) {
    if (const std::string* length = response.header("content-length")) {
      std::uint64_t value = 0;
      auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
      if (error == std::errc() && end == length->data() + length->size()) stream.announced = value;
    }
    std::vector<Header> fields;
    fields.push_back({":status", std::to_string(response.status)});
    for (auto& header : response.headers) {
      if (!header_is_safe(header)) continue;
      std::string name = ascii::lowercase(header.name);
      // Connection-specific fields have no place in HTTP/2.
      if (name == "connection" || name == "keep-alive" || name == "proxy-connection" ||
          name == "transfer-encoding" || name == "upgrade") {
        continue;
      }
      fields.push_back({std::move(name), std::move(header.value)});
    }
    auto* whole = std::get_if<std::string>(&response.body);
    if (whole && !response.header("content-length")) {
      fields.push_back({"content-length", std::to_string(whole->size())});
    }
    fields.push_back({"date", http_date_now()});

    std::vector<nghttp2_nv> nva;
    nva.reserve(fields.size());
    for (auto& field : fields) {
      nva.push_back({reinterpret_cast<std::uint8_t*>(field.name.data()),
                     reinterpret_cast<std::uint8_t*>(field.value.data()), field.name.size(),
                     field.value.size(), NGHTTP2_NV_FLAG_NONE});
    }

    nghttp2_data_provider provider{};
    provider.source.ptr = &stream;
    provider.read_callback = &read_body;
    const nghttp2_data_provider* body = nullptr;
    if (stream.head) {
      // The body is dropped unread: for a stream of chunks nothing is fetched.
      response.body = std::string();
    } else if (whole) {
      if (!whole->empty()) {
        stream.whole = std::move(*whole);
        stream.has_whole = true;
        body = &provider;
      }
    } else {
      stream.source = std::move(std::get<std::unique_ptr<BodyPull>>(response.body));
      body = &provider;
    }
    return nghttp2_submit_response(session_, stream.id, nva.data(), nva.size(), body) == 0;
  }

  // Pulls the body's blocks while the stream wants them; the source is
  // destroyed as soon as the stream closes.
  asio::awaitable<void> pump(Stream& stream) {
    while (!stream.closed && !dead_) {
      if (stream.blocks.size() >= queued_blocks_limit) {
        stream.room.expires_at(asio::steady_timer::time_point::max());
        co_await stream.room.async_wait(use_tuple);
        auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) break;
        continue;
      }
      BodyPiece piece;
      try {
        piece = co_await stream.source->next();
      } catch (const std::exception&) {
        piece = std::unexpected(Error{ErrorKind::body, "body failed"});
      }
      if (stream.closed || dead_) break;
      // A body that ends short of its announced length, or runs past it, has
      // failed as much as one that reports an error.
      if (piece && *piece) stream.pulled += (*piece)->size();
      bool overrun = stream.announced && stream.pulled > *stream.announced;
      bool short_end = piece && !*piece && stream.announced && stream.pulled != *stream.announced;
      if (overrun || short_end) piece = std::unexpected(Error{ErrorKind::body, "body length differs from its announced length"});
      if (!piece) {
        stream.failed = true;
        resume(stream);
        break;
      }
      if (!*piece) {
        stream.ended = true;
        resume(stream);
        break;
      }
      if (!(*piece)->empty()) stream.blocks.push_back(std::move(**piece));
      resume(stream);
    }
    stream.source.reset();
  }

  tcp::socket socket_;
  std::shared_ptr<Handler> handler_;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, std::shared_ptr<Stream>> streams_;
  std::vector<std::shared_ptr<Stream>> ready_;  // complete requests of the bytes being read
  asio::steady_timer wake_;
  bool dead_ = false;
};

}  // namespace

asio::awaitable<void> serve_http2(tcp::socket socket, std::string initial, std::shared_ptr<Handler> handler) {
  auto connection = std::make_shared<Connection>(std::move(socket), std::move(handler));
  co_await connection->run(std::move(initial));
}

}  // namespace velloscape::platform::http::detail
