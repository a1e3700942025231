/*
 * Chooses the status that answers a request the parser could not read, and sends it on an HTTP/1.x
 * socket before closing it. The answer is written whole first. Only a successful write leads to
 * shutting the sending side, then to a race between draining the client's leftover bytes and a
 * two-second timer, the first to finish cancelling the other.
 */
#include "platform/http/refusal.hpp"

#include "platform/http/server_internal.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <array>
#include <chrono>
#include <string>

namespace velloscape::platform::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

std::optional<unsigned> status_for_unreadable_request(const boost::system::error_code& error) {
  // Any beast HTTP error shares the category of end_of_stream; codes of other categories, such as
  // socket errors, get no answer.
  if (error.category() != beast::http::make_error_code(beast::http::error::end_of_stream).category()) {
    return std::nullopt;
  }
  if (error == beast::http::error::end_of_stream) return std::nullopt;
  if (error == beast::http::error::header_limit) return 431;
  if (error == beast::http::error::body_limit) return 413;
  return 400;
}

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

asio::awaitable<void> drain(tcp::socket& socket) {
  std::array<char, 16384> sink;
  // With full 16 KiB reads this stops after 256 of them; a read error, the client's end of stream
  // included, stops it sooner.
  for (std::size_t drained = 0; drained < 4 * 1024 * 1024;) {
    auto [error, read] = co_await socket.async_read_some(asio::buffer(sink), use_tuple);
    if (error) co_return;
    drained += read;
  }
}

asio::awaitable<void> pause(tcp::socket& socket, std::chrono::seconds length) {
  asio::steady_timer timer(socket.get_executor(), length);
  co_await timer.async_wait(use_tuple);
}

}  // namespace

asio::awaitable<void> refuse_and_close(tcp::socket& socket, unsigned status) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " ";
  answer.append(beast::http::obsolete_reason(static_cast<beast::http::status>(status)));
  answer += "\r\ncontent-length: 0\r\nconnection: close\r\ndate: " + detail::http_date_now() + "\r\n\r\n";
  auto [error, written] = co_await asio::async_write(socket, asio::buffer(answer), use_tuple);
  boost::system::error_code ignored;
  // When the answer could not be written, the socket is closed at once, with no drain or pause.
  if (!error) {
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    co_await (drain(socket) || pause(socket, std::chrono::seconds(2)));
  }
  socket.close(ignored);
}

}  // namespace velloscape::platform::http
