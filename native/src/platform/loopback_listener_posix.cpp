/*
 * Opens loopback listening sockets on POSIX with close-on-exec set at creation. It also reads back
 * a socket's port and address family, so the caller can adopt the descriptor. Errors are the
 * system's text for errno.
 */
#include "platform/loopback_listener.hpp"

#include "platform/os_error.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace velloscape::platform {

std::expected<NativeSocket, std::string> listen_on_loopback(std::uint16_t port, int backlog) {
  // Close-on-exec from the start: another thread may start a program at any moment.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Either failure closes the descriptor so it is not leaked. errno is saved first because close
  // may change it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
    int error = errno;
    ::close(fd);
    return std::unexpected(os_error_text(error));
  }
  return fd;
}

std::expected<void, std::string> set_non_blocking(NativeSocket socket) {
  int flags = ::fcntl(socket, F_GETFL);
  // The existing F_GETFL flags are kept and O_NONBLOCK is added; a failure of either call reports
  // errno.
  if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

std::expected<std::uint16_t, std::string> local_port(NativeSocket socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  // Converted from network byte order. A socket listened on with port 0 reports here the port the
  // system chose.
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return std::unexpected("unknown address family");
}

boost::asio::ip::tcp local_protocol(NativeSocket socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // A failed getsockname falls back to IPv4, the only family listen_on_loopback creates.
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.ss_family == AF_INET6) {
    return boost::asio::ip::tcp::v6();
  }
  return boost::asio::ip::tcp::v4();
}

void close_socket(NativeSocket socket) { ::close(socket); }

}  // namespace velloscape::platform
