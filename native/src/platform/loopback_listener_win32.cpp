#include "platform/loopback_listener.hpp"

#include "platform/os_error.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace velloscape::platform {

namespace {

// Winsock must be started once per process before its first socket.
bool winsock_started() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

std::expected<NativeSocket, std::string> listen_on_loopback(std::uint16_t port, int backlog) {
  if (!winsock_started()) return std::unexpected(os_error_text(::WSAGetLastError()));
  // Overlapped for the run time's completion port; not inherited from the start,
  // since another thread may start a program at any moment.
  SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return std::unexpected(os_error_text(::WSAGetLastError()));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(port);
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  // A second listener on the same port must fail, as it does on Linux.
  BOOL exclusive = TRUE;
  ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, backlog) != 0) {
    int error = ::WSAGetLastError();
    ::closesocket(socket);
    return std::unexpected(os_error_text(error));
  }
  return socket;
}

std::expected<void, std::string> set_non_blocking(NativeSocket socket) {
  u_long on = 1;
  if (::ioctlsocket(socket, FIONBIO, &on) != 0) return std::unexpected(os_error_text(::WSAGetLastError()));
  return {};
}

std::expected<std::uint16_t, std::string> local_port(NativeSocket socket) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(os_error_text(::WSAGetLastError()));
  }
  if (address.ss_family == AF_INET) return ::ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ::ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return std::unexpected("unknown address family");
}

boost::asio::ip::tcp local_protocol(NativeSocket socket) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.ss_family == AF_INET6) {
    return boost::asio::ip::tcp::v6();
  }
  return boost::asio::ip::tcp::v4();
}

void close_socket(NativeSocket socket) { ::closesocket(socket); }

}  // namespace velloscape::platform
