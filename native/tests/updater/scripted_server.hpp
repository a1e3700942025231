#pragma once
// A one-connection-at-a-time HTTP server on a loopback port of its own that
// answers every request with the same scripted bytes, pausing between parts and
// closing afterwards: for pieces of chosen sizes, bodies without a length and
// connections cut mid-body.
#include "support/test_socket.hpp"

#ifndef _WIN32
#include <netinet/tcp.h>
#endif

#include <atomic>
#include <chrono>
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

  explicit ScriptedServer(std::vector<Part> parts) : parts_(std::move(parts)) {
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

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stopping_) {
      socket_t connection = ::accept(listener_, nullptr, nullptr);
      if (connection == no_socket) return;
      int one = 1;
      ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        auto got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      ++requests_;
      for (const auto& part : parts_) {
        std::this_thread::sleep_for(part.pause_before);
        send_all(connection, part.bytes.data(), part.bytes.size());
      }
      close_socket(connection);
    }
  }

  std::vector<Part> parts_;
  socket_t listener_ = no_socket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace velloscape::test
