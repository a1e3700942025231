#include "platform/log/log.hpp"
#include "support/sanitizers.hpp"
#include "support/wait_until.hpp"
#include "webview/asset_server.hpp"
#include "webview/config.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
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

namespace velloscape::webview {
namespace {

using namespace std::chrono_literals;

class AcceptErrorCounter final : public platform::log::Sink {
 public:
  void write(platform::log::Level, std::string_view, std::string_view message) override {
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
  VELLOSCAPE_SKIP_UNDER_SANITIZER_WITHOUT_DESCRIPTORS();
  static AcceptErrorCounter counter;
  platform::log::install_sink(&counter);
  static const AssetTable assets{[](std::string_view key) -> std::optional<std::string> {
    if (key == "/index.html") return std::string("<p>index</p>");
    return std::nullopt;
  }};
  std::string origin = start_asset_server(assets, "test.asset-server." + std::to_string(::getpid()));
  int port = std::stoi(origin.substr(origin.rfind(':') + 1));

  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Take every free descriptor below a lowered limit, so accept has none left.
  rlimit lowered = saved;
  lowered.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // The accept failed, and after the pause failed again.
  const bool failed_twice = test::wait_until([] { return counter.count.load() >= 2; });
  int records = counter.count.load();

  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  platform::log::install_sink(nullptr);
  ASSERT_TRUE(connected);
  EXPECT_TRUE(failed_twice);
  // A loop that retried at once would have logged thousands by now.
  EXPECT_LT(records, 10) << "the accept loop retried without a pause";

  std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::write(client, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  EXPECT_EQ(status_line(client, 10s), "HTTP/1.1 200 OK");
  ::close(client);
}

// Every request to the page's origin gets a complete answer on the connection
// it came on: with a body, with a very long path, in the absolute form, or not
// readable at all (then the connection closes after the answer).
TEST(AssetServer, EveryRequestGetsACompleteAnswer) {
  static const AssetTable assets{[](std::string_view key) -> std::optional<std::string> {
    if (key == "/index.html") return std::string("<p>index</p>");
    if (key == "/sw.js") return std::string("self.worker = 1;");
    return std::nullopt;
  }};
  const std::string origin = start_asset_server(assets, "test.asset-answers." + std::to_string(::getpid()));
  const std::string host = origin.substr(origin.find("//") + 2);
  const auto port = static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1)));

  struct Case {
    std::string name;
    std::string request;  // sent whole, then a plain GET of /sw.js on the same connection
    unsigned status;
    std::string body;
    bool stays_open;
  };
  const std::string get_host = " HTTP/1.1\r\nHost: " + host + "\r\n";
  const Case cases[] = {
      {"GET", "GET /sw.js" + get_host + "\r\n", 200, "self.worker = 1;", true},
      {"POST with a body", "POST /sw.js" + get_host + "Content-Length: 5\r\n\r\nhello", 405, "", true},
      {"PUT without a body", "PUT /" + get_host + "\r\n", 405, "", true},
      {"a 9000-character path", "GET /" + std::string(9000, 'p') + get_host + "\r\n", 200, "<p>index</p>", true},
      {"absolute form", "GET " + origin + "/sw.js" + get_host + "\r\n", 200, "self.worker = 1;", true},
      {"absolute form with a query", "GET " + origin + "?x=1" + get_host + "\r\n", 200, "<p>index</p>", true},
      {"absolute form naming another host", "GET http://rebound.example/sw.js" + get_host + "\r\n", 403, "", true},
      {"another Host", "GET /sw.js HTTP/1.1\r\nHost: rebound.example\r\n\r\n", 403, "", true},
      {"a head past 64 KiB", "GET /" + std::string(70000, 'p') + get_host + "\r\n", 431, "", false},
      {"a body past 64 KiB", "POST /" + get_host + "Content-Length: 100000\r\n\r\n" + std::string(100000, 'b'), 413, "",
       false},
      {"no HTTP at all", "HELLO\r\n\r\n", 400, "", false},
  };
  boost::asio::io_context io;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::address_v4::loopback(), port});
    std::string follow_up = "GET /sw.js" + get_host + "\r\n";
    boost::asio::write(socket, boost::asio::buffer(c.request + follow_up));
    boost::beast::flat_buffer buffer;
    boost::beast::http::response<boost::beast::http::string_body> response;
    boost::system::error_code error;
    boost::beast::http::read(socket, buffer, response, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(response.result_int(), c.status);
    EXPECT_EQ(response.body(), c.body);
    boost::beast::http::response<boost::beast::http::string_body> next;
    boost::beast::http::read(socket, buffer, next, error);
    if (c.stays_open) {
      ASSERT_FALSE(error) << error.message();
      EXPECT_EQ(next.body(), "self.worker = 1;");
    } else {
      EXPECT_EQ(error, boost::beast::http::error::end_of_stream) << error.message();
    }
  }
}

}  // namespace
}  // namespace velloscape::webview
