/*
 * Accepts TCP connections and gives each its own strand and coroutine, which looks at the first
 * bytes to pick HTTP/2 or HTTP/1.x and hands over the socket with everything read so far. It also
 * holds helpers that both protocols use: the path of a request target, header lookup, the date
 * header's text, and the check that keeps a header from breaking the framing of an answer.
 */
#include "platform/http/server.hpp"

#include "platform/http/server_internal.hpp"
#include "platform/log/log.hpp"
#include "platform/runtime/listener.hpp"
#include "platform/utc_time.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>

#ifndef _WIN32
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace velloscape::platform::http {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Twenty-four bytes; only a match of all of them selects HTTP/2.
constexpr std::string_view http2_preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// Accept failures that concern one connection only: the next one may be fine.
bool is_connection_failure(const boost::system::error_code& error) {
  return error == asio::error::connection_refused || error == asio::error::connection_aborted ||
         error == asio::error::connection_reset;
}

}  // namespace

std::string_view ServerRequest::path() const {
  std::string_view whole = target;
  // With no '?', find gives npos and the whole target is kept; "/a?b=1" gives "/a".
  return whole.substr(0, whole.find('?'));
}

const std::string* ServerRequest::header(std::string_view name) const {
  return find_header(headers, name);
}

const std::string* ServerResponse::header(std::string_view name) const {
  return find_header(headers, name);
}

namespace detail {

std::string http_date_now() {
  static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const UtcTime utc = utc_time(std::chrono::system_clock::now());
  // The month is taken as 1 to 12: 1 maps to index 0, Jan, and 12 to index 11, Dec. A weekday of 7
  // lands on Sun, as 0 does.
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", days[utc.weekday % 7], utc.day,
                     months[(utc.month + 11) % 12], utc.year, utc.hour, utc.minute, utc.second);
}

bool header_is_safe(const Header& header) {
  // A CR, LF or NUL would end a header line early and begin another; a colon in the name would
  // move where the value starts.
  auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  return !header.name.empty() && std::ranges::none_of(header.name, bad) &&
         std::ranges::none_of(header.value, bad) &&
         header.name.find(':') == std::string::npos;
}

}  // namespace detail

asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<Handler> handler) {
  // Look at the first bytes: only the HTTP/2 client preface selects HTTP/2, and
  // the first byte that departs from it selects HTTP/1.x.
  boost::beast::flat_buffer buffer;
  bool http2 = false;
  for (;;) {
    // This is empty on the first pass, so nothing is compared and the loop goes on to read.
    std::string_view seen(static_cast<const char*>(buffer.data().data()), buffer.size());
    std::size_t compared = std::min(seen.size(), http2_preface.size());
    // A first read of "GET / HTTP/1.1" departs at its first byte and selects HTTP/1.x, while a
    // client that sends only "PRI" and waits keeps the loop reading.
    if (seen.substr(0, compared) != http2_preface.substr(0, compared)) break;
    if (seen.size() >= http2_preface.size()) {
      http2 = true;
      break;
    }
    auto [error, read] = co_await socket.async_read_some(buffer.prepare(4096),
                                                         asio::as_tuple(asio::use_awaitable));
    buffer.commit(read);
    // On a read error, end of stream included, the connection ends with no answer, whatever was
    // read.
    if (error) co_return;
  }
  if (http2) {
    // The preface travels with any bytes after it, for the HTTP/2 session to read itself.
    std::string initial(static_cast<const char*>(buffer.data().data()), buffer.size());
    co_await detail::serve_http2(std::move(socket), std::move(initial), std::move(handler));
  } else {
    co_await detail::serve_http1(socket, buffer, std::move(handler));
  }
}

asio::awaitable<void> serve(tcp::acceptor acceptor, std::shared_ptr<Handler> handler,
                            ServerOptions options) {
  asio::steady_timer pause(acceptor.get_executor());
  for (;;) {
    // Each connection gets a strand: its reading, writing and body pulling never
    // run on two threads at once.
    auto [error, socket] = co_await runtime::accept_connection(acceptor, asio::make_strand(acceptor.get_executor()));
    if (error) {
      if (is_connection_failure(error)) continue;
      log::write(log::Level::error, options.log_target, "accept error: " + error.message());
      // Running out of descriptors or memory: retrying at once would only spin.
      pause.expires_after(std::chrono::seconds(1));
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
#ifdef TCP_NOTSENT_LOWAT
    if (options.unsent_limit) {
      const int limit = *options.unsent_limit;
      ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit);
    }
#endif
    auto executor = socket.get_executor();
    // Because the task is detached, a connection's end or failure never reaches this loop, and
    // each connection holds its own share of the handler.
    asio::co_spawn(executor, serve_connection(std::move(socket), handler), asio::detached);
  }
}

}  // namespace velloscape::platform::http
