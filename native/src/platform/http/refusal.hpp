#pragma once
// Requests an HTTP/1.x server cannot take still get an answer: a status without
// a body, after which the connection ends without a reset (a reset would make
// the client drop the answer along with the rest of its request).

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <optional>

namespace velloscape::platform::http {

// The answer to a request that could not be read whole: 431 for a head past the
// limit, 413 for a body past it, 400 for anything malformed; nullopt when the
// client merely went away (end of stream between requests, a broken socket).
std::optional<unsigned> status_for_unreadable_request(const boost::system::error_code& error);

// Writes "<status>" with "content-length: 0" and "connection: close", shuts the
// sending side, reads and drops what the client still sends (for at most two
// seconds and 4 MiB), then closes.
boost::asio::awaitable<void> refuse_and_close(boost::asio::ip::tcp::socket& socket, unsigned status);

}  // namespace velloscape::platform::http
