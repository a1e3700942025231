// HTTP/1.x connections: requests are read with Beast's parser and answered one
// after another on a persistent connection; the answer head and body are
// written by hand so that a body of blocks goes out as each block arrives.

#include "platform/http/http1_request.hpp"
#include "platform/http/refusal.hpp"
#include "platform/http/server_internal.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include <array>
#include <charconv>
#include <exception>

namespace velloscape::platform::http::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Pipelined requests that arrive while an answer is being sent are kept up to
// this much; beyond it the peer is no longer watched until the answer is done.
constexpr std::size_t pipelined_limit = 1 << 20;

std::optional<std::uint64_t> read_length(const std::string& text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string status_line(int status) {
  std::string_view reason = beast::http::obsolete_reason(static_cast<beast::http::status>(status));
  std::string line = "HTTP/1.1 " + std::to_string(status) + " ";
  line.append(reason);
  line.append("\r\n");
  return line;
}

void append_header(std::string& head, std::string_view name, std::string_view value) {
  head.append(name);
  head.append(": ");
  head.append(value);
  head.append("\r\n");
}

// Writes one answer. Returns false when the connection must close: the body
// failed or ran short of its announced length, a write failed, or the answer's
// length is delimited by the close.
asio::awaitable<bool> write_answer(tcp::socket& socket, Http1Request& exchange, ServerResponse response) {
  std::string head = status_line(response.status);
  for (const auto& header : response.headers) {
    if (header_is_safe(header)) append_header(head, header.name, header.value);
  }

  auto* whole = std::get_if<std::string>(&response.body);
  std::optional<std::uint64_t> announced;
  if (const std::string* length = response.header("content-length")) announced = read_length(*length);

  bool chunked = false;
  bool close_delimited = false;
  if (whole) {
    if (!response.header("content-length")) {
      append_header(head, "content-length", std::to_string(whole->size()));
    }
  } else if (!response.header("content-length") && !exchange.head) {
    if (exchange.version >= 11) {
      append_header(head, "transfer-encoding", "chunked");
      chunked = true;
    } else {
      close_delimited = true;
      exchange.keep_alive = false;
    }
  }
  if (!exchange.keep_alive && exchange.version >= 11) append_header(head, "connection", "close");
  if (exchange.keep_alive && exchange.version < 11) append_header(head, "connection", "keep-alive");
  append_header(head, "date", http_date_now());
  head.append("\r\n");

  if (exchange.head) {
    // The body is dropped unread: for a stream of chunks nothing is fetched.
    response.body = std::string();
    auto [error, written] = co_await asio::async_write(socket, asio::buffer(head), use_tuple);
    co_return !error;
  }
  if (whole) {
    std::array<asio::const_buffer, 2> parts{asio::buffer(head), asio::buffer(*whole)};
    auto [error, written] = co_await asio::async_write(socket, parts, use_tuple);
    co_return !error;
  }

  // The head leaves before the first block is asked for.
  auto source = std::move(std::get<std::unique_ptr<BodyPull>>(response.body));
  if (auto [error, written] = co_await asio::async_write(socket, asio::buffer(head), use_tuple); error) {
    co_return false;
  }
  std::uint64_t sent = 0;
  for (;;) {
    BodyPiece piece;
    try {
      piece = co_await source->next();
    } catch (const std::exception&) {
      co_return false;
    }
    if (!piece) co_return false;  // a failed body: cut the answer short
    if (!*piece) break;
    std::string& block = **piece;
    if (block.empty()) continue;
    if (announced && block.size() > *announced - sent) co_return false;
    sent += block.size();
    if (chunked) {
      char size_line[24];
      auto [end, ignored] = std::to_chars(size_line, size_line + sizeof size_line - 2, block.size(), 16);
      *end++ = '\r';
      *end++ = '\n';
      std::array<asio::const_buffer, 3> parts{
          asio::buffer(size_line, static_cast<std::size_t>(end - size_line)), asio::buffer(block),
          asio::buffer("\r\n", 2)};
      if (auto [error, written] = co_await asio::async_write(socket, parts, use_tuple); error) {
        co_return false;
      }
    } else if (auto [error, written] = co_await asio::async_write(socket, asio::buffer(block), use_tuple);
               error) {
      co_return false;
    }
  }
  source.reset();
  if (announced && sent != *announced) co_return false;
  if (chunked) {
    if (auto [error, written] = co_await asio::async_write(socket, asio::buffer("0\r\n\r\n", 5), use_tuple);
        error) {
      co_return false;
    }
  }
  co_return !close_delimited;
}

// Runs the handler and writes its answer; `sent` tells whether all of it went
// out (and the connection may go on), also when the race it runs in was won by
// the peer watcher a moment later.
asio::awaitable<void> answer(tcp::socket& socket, Handler& handler, Http1Request& exchange, bool& sent) {
  try {
    ServerResponse response = co_await handler.handle(std::move(exchange.request));
    sent = co_await write_answer(socket, exchange, std::move(response));
  } catch (const std::exception&) {
    // The handler failed, or the answer was cancelled because the client left.
    sent = false;
  }
}

// What the peer watcher learnt: the client shut down its side (or the socket
// failed). It outlives the race between answer and watcher, so an end of stream
// seen while the answer finishes is not lost with the watcher.
struct Peer {
  bool ended = false;
};

// Reads from the client while an answer is in progress, so that a client that
// goes away (end of stream or a reset) is noticed at once even while the body
// waits for its next block. Bytes of pipelined requests are kept in `buffer`.
// Completes only when the client has gone.
asio::awaitable<void> watch_peer(tcp::socket& socket, beast::flat_buffer& buffer, Peer& peer) {
  for (;;) {
    if (buffer.size() >= pipelined_limit) {
      asio::steady_timer forever(socket.get_executor(), asio::steady_timer::time_point::max());
      co_await forever.async_wait(use_tuple);
      co_return;
    }
    auto [error, read] = co_await socket.async_read_some(buffer.prepare(16384), use_tuple);
    buffer.commit(read);
    if (error) {
      if (error != asio::error::operation_aborted) peer.ended = true;
      co_return;
    }
  }
}

}  // namespace

asio::awaitable<void> serve_http1(tcp::socket& socket, beast::flat_buffer& buffer,
                                  std::shared_ptr<Handler> handler) {
  Peer peer;
  for (;;) {
    RequestParser parser;
    limit_request(parser);
    if (peer.ended) {
      // Requests that arrived before the client shut its side are still answered.
      if (!parse_received(parser, buffer)) break;
    } else {
      auto [error, read] = co_await beast::http::async_read(socket, buffer, parser, use_tuple);
      if (error) {
        if (auto status = status_for_unreadable_request(error)) co_await refuse_and_close(socket, *status);
        break;
      }
    }
    auto taken = take_request(parser);
    if (!taken) {
      co_await refuse_and_close(socket, taken.error());
      break;
    }
    Http1Request& exchange = *taken;

    // Whichever ends first wins: the answer, or the client going away, which
    // cancels the answer and with it whatever its body is waiting for.
    // An answer that got out whole counts even when the end of stream, coming
    // at the same moment, won the race.
    bool completed = false;
    try {
      if (peer.ended) {
        // The client sends nothing more: there is nothing to watch.
        co_await answer(socket, *handler, exchange, completed);
      } else {
        co_await (answer(socket, *handler, exchange, completed) || watch_peer(socket, buffer, peer));
      }
    } catch (const std::exception&) {
      completed = false;
    }
    if (!completed || !exchange.keep_alive) break;
  }
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace velloscape::platform::http::detail
