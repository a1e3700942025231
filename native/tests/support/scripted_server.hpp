#pragma once
// A one-connection-at-a-time HTTP server on a loopback port of its own that
// answers every request with the same scripted bytes, pausing between parts and
// closing afterwards: for pieces of chosen sizes, bodies without a length,
// connections cut mid-body, and answers that never end.
#include "support/test_socket.hpp"

#ifndef _WIN32
#include <netinet/tcp.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velloscape::test {

class ScriptedServer {
 public:
  struct Part {
    std::string bytes;
    std::chrono::milliseconds pause_before{0};
  };

  // After the parts, `endless_tail` blanks for as long as the client reads
  // them (at most 256 MiB, so a client that never stops still ends).
  explicit ScriptedServer(std::vector<Part> parts, bool endless_tail = false)
      : parts_(std::move(parts)), endless_tail_(endless_tail) {
    start_sockets();
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~ScriptedServer() {
    stopping_ = true;
    close_listener(listener_, thread_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests() const { return requests_; }

  // The bytes received over every connection so far.
  std::uint64_t bytes_received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // The bytes sent over every connection, once `connections` have ended;
  // nullopt at the time limit.
  std::optional<std::uint64_t> bytes_sent_once_ended(
      int connections, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return ended_ >= connections; })) return std::nullopt;
    return sent_;
  }

 private:
  void serve() {
    while (!stopping_) {
      socket_t connection = ::accept(listener_, nullptr, nullptr);
      if (connection == no_socket) return;
      int one = 1;
      ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                   sizeof one);
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        auto got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard lock(mutex_);
        received_ += request.size();
      }
      ++requests_;
      std::uint64_t sent = 0;
      bool open = true;
      for (const auto& part : parts_) {
        std::this_thread::sleep_for(part.pause_before);
        open = open && send_all(connection, part.bytes.data(), part.bytes.size());
        if (open) sent += part.bytes.size();
      }
      const std::string blanks(64 * 1024, ' ');
      while (open && endless_tail_ && sent < (256ull << 20) &&
             send_all(connection, blanks.data(), blanks.size())) {
        sent += blanks.size();
      }
      close_socket(connection);
      {
        std::lock_guard lock(mutex_);
        sent_ += sent;
        ++ended_;
      }
      changed_.notify_all();
    }
  }

  std::vector<Part> parts_;
  bool endless_tail_;
  socket_t listener_ = no_socket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  int ended_ = 0;           // guarded by mutex_
  std::uint64_t sent_ = 0;  // guarded by mutex_
  std::uint64_t received_ = 0;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace velloscape::test
