#pragma once
// Listening TCP sockets on the loopback interface, opened the way every
// listener of this program must be: not inherited by the programs it starts
// (they would keep the port open after the program ends).

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace velloscape::platform {

// The system's handle of a socket: a descriptor on POSIX, a SOCKET on Windows.
using NativeSocket = boost::asio::ip::tcp::acceptor::native_handle_type;

// Opens a TCP socket on 127.0.0.1:`port` (0: the system chooses one), binds it
// and listens with `backlog` pending connections. The error is the system's
// message with its code ("Address already in use (os error 98)").
std::expected<NativeSocket, std::string> listen_on_loopback(std::uint16_t port, int backlog);

// Switches a socket to non-blocking mode.
std::expected<void, std::string> set_non_blocking(NativeSocket socket);

// The port a socket is bound to; an error for an unknown address family.
std::expected<std::uint16_t, std::string> local_port(NativeSocket socket);

// The protocol of a bound socket, so that the run time can adopt it as what it is.
boost::asio::ip::tcp local_protocol(NativeSocket socket);

// Closes a socket that nothing adopted.
void close_socket(NativeSocket socket);

}  // namespace velloscape::platform
