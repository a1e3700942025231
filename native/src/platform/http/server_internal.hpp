#pragma once
// Pieces shared by the server's HTTP/1.x and HTTP/2 connection code.

#include "platform/http/server.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace velloscape::platform::http::detail {

// The "date" header's value for now, in the IMF-fixdate form, independent of
// the process's locale.
std::string http_date_now();

// True when a header may be written as is: no line breaks or NUL in it, so an
// answer cannot smuggle a header or a second answer.
bool header_is_safe(const Header& header);

// Serves the rest of an HTTP/1.x connection; `buffer` holds bytes already read.
boost::asio::awaitable<void> serve_http1(boost::asio::ip::tcp::socket& socket,
                                         boost::beast::flat_buffer& buffer,
                                         std::shared_ptr<Handler> handler);

// Serves the rest of a connection that opened with the HTTP/2 client preface;
// `initial` holds the bytes already read, preface included.
boost::asio::awaitable<void> serve_http2(boost::asio::ip::tcp::socket socket, std::string initial,
                                         std::shared_ptr<Handler> handler);

}  // namespace velloscape::platform::http::detail
