#pragma once
// Listening sockets and the connections they accept, never inherited by the
// programs and web processes the app starts (close-on-exec from the moment the
// descriptor exists, not set a moment later).

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <tuple>

namespace velloscape::platform::runtime {

// Opens `acceptor` (closed) for `protocol`, not inheritable.
void open_acceptor(boost::asio::ip::tcp::acceptor& acceptor, boost::asio::ip::tcp protocol,
                   boost::system::error_code& error);

// Accepts the next connection, not inheritable, its socket bound to `executor`.
// The error is the system's (connection aborted, out of descriptors, ...).
boost::asio::awaitable<std::tuple<boost::system::error_code, boost::asio::ip::tcp::socket>> accept_connection(
    boost::asio::ip::tcp::acceptor& acceptor, boost::asio::any_io_executor executor);

}  // namespace velloscape::platform::runtime
