#pragma once
// The few BSD socket calls that test servers and clients make, on POSIX and on
// Winsock alike.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <thread>

namespace velloscape::test {

#ifdef _WIN32
using socket_t = SOCKET;
inline constexpr socket_t no_socket = INVALID_SOCKET;
inline constexpr int shut_both = SD_BOTH;
inline constexpr int no_signal = 0;
inline void close_socket(socket_t s) { ::closesocket(s); }
inline int poll_sockets(pollfd* fds, unsigned count, int timeout_ms) { return ::WSAPoll(fds, count, timeout_ms); }
// Winsock is started once per process before the first socket.
inline void start_sockets() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}
#else
using socket_t = int;
inline constexpr socket_t no_socket = -1;
inline constexpr int shut_both = SHUT_RDWR;
inline constexpr int no_signal = MSG_NOSIGNAL;
inline void close_socket(socket_t s) { ::close(s); }
inline int poll_sockets(pollfd* fds, unsigned count, int timeout_ms) { return ::poll(fds, count, timeout_ms); }
inline void start_sockets() {}
#endif

// Wakes the thread blocked in accept on the listener, waits for it to end and
// closes the listener (a shut-down listener wakes accept on POSIX; Winsock
// wakes it only when the socket closes).
inline void close_listener(socket_t listener, std::thread& acceptor) {
#ifdef _WIN32
  ::closesocket(listener);
  acceptor.join();
#else
  ::shutdown(listener, SHUT_RDWR);
  acceptor.join();
  ::close(listener);
#endif
}

// Ends a connection's blocked receive from another thread (a shut-down socket
// wakes it on POSIX; Winsock only when the socket closes), and closes it once
// that thread is done.
inline void wake_blocked(socket_t s) {
#ifdef _WIN32
  ::closesocket(s);
#else
  ::shutdown(s, SHUT_RDWR);
#endif
}
inline void close_after_wake([[maybe_unused]] socket_t s) {
#ifndef _WIN32
  ::close(s);
#endif
}

// Sends every byte; false when the peer is gone.
inline bool send_all(socket_t s, const char* data, std::size_t size) {
  while (size > 0) {
    int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    auto sent = ::send(s, data, chunk, no_signal);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace velloscape::test
