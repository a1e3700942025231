/*
 * Checks that the asset server, when accept fails for lack of file descriptors, logs the failure
 * only a few times and still serves the waiting connection once descriptors are back. A log sink
 * counts accept-error records while the test exhausts descriptors under a lowered limit, connects
 * and waits. It then restores the descriptors and the limit and sends a request on the client
 * socket it opened beforehand.
 */
#include "platform/log/log.hpp"
#include "platform/webview/asset_server.hpp"
#include "platform/webview/config.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velloscape::platform::webview {
namespace {

using namespace std::chrono_literals;

// Counts only records whose message starts with the accept-error text; the counter is atomic
// because the server logs concurrently while the test reads it.
class AcceptErrorCounter final : public log::Sink {
 public:
  void write(log::Level, std::string_view, std::string_view message) override {
    if (message.starts_with("accept error: ")) ++count;
  }
  std::atomic<int> count{0};
};

// Reads the answer's status line, waiting at most `limit`.
std::string status_line(int fd, std::chrono::seconds limit) {
  timeval timeout{static_cast<time_t>(limit.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string text;
  char buffer[512];
  while (text.find("\r\n") == std::string::npos) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text.substr(0, text.find("\r\n"));
}

// Out of file descriptors, the server must not spin on its failing accept (one
// record per try, flooding the log file); it pauses, then serves the waiting
// connection once descriptors are free again.
TEST(AssetServer, AFailingAcceptPausesAndTheWaitingConnectionIsServedLater) {
  // Static, so the sink stays valid for the whole process, beyond its uninstall below.
  static AcceptErrorCounter counter;
  log::install_sink(&counter);
  static const AssetTable assets{[](std::string_view key) -> std::optional<std::string> {
    if (key == "/index.html") return std::string("<p>index</p>");
    return std::nullopt;
  }};
  // The pid in the name keeps concurrent test processes apart, and the port is read from the end
  // of the returned origin.
  std::string origin = start_asset_server(assets, "test.asset-server." + std::to_string(::getpid()));
  int port = std::stoi(origin.substr(origin.rfind(':') + 1));

  // The client socket is created before the descriptors are used up, since socket would fail too
  // afterwards.
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Take every free descriptor below a lowered limit, so accept has none left.
  rlimit lowered = saved;
  // A limit of 256 keeps the filling loop short; open fails once every descriptor below the limit
  // is taken.
  lowered.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // The fixed wait leaves time for the first failing accept and a few paused retries; a loop
  // retrying at once would log far more than five records.
  std::this_thread::sleep_for(1500ms);
  int records = counter.count.load();

  // Descriptors and the limit are restored before any ASSERT can return early, so a failure cannot
  // leave the process without descriptors.
  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  log::install_sink(nullptr);
  ASSERT_TRUE(connected);
  EXPECT_GE(records, 1);
  EXPECT_LE(records, 5) << "the accept loop retried without a pause";

  // With Connection: close the server ends the connection after its answer; only the status line
  // is read.
  std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::write(client, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  EXPECT_EQ(status_line(client, 10s), "HTTP/1.1 200 OK");
  ::close(client);
}

}  // namespace
}  // namespace velloscape::platform::webview
