// The server over HTTP/1.x, driven by curl and by a raw socket.
#include "server_test_support.hpp"
#include "support/nginx_server.hpp"
#include "support/program_run.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace velloscape::test {
namespace {

class ServerHttp1 : public ServerTestBase {};

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until `needle` has arrived or the peer closes (a minute guards against a hang).
std::string read_until(int fd, const std::string& needle, std::string seen = {}) {
  timeval limit{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char buffer[65536];
  while (seen.find(needle) == std::string::npos) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return seen;
}

TEST_F(ServerHttp1, WholeTextAnswerOnAPersistentConnection) {
  auto headers = folder_.path() / "headers";
  auto result = run_program({"curl", "-sS", "-D", headers.string(), "-w", "%{num_connects} ", url("/text"),
                             "-o", "/dev/null", url("/text"), "-o", "/dev/null"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Both requests went over one connection.
  EXPECT_EQ(result.out, "1 0 ");
  std::string head = read_file(headers);
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
  EXPECT_NE(head.find("\r\nx-test: 1\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\ncontent-length: 11\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\ndate: "), std::string::npos) << head;
  EXPECT_EQ(head.find("transfer-encoding"), std::string::npos) << head;
}

TEST_F(ServerHttp1, BlocksArriveWholeAndInOrder) {
  auto body = folder_.path() / "body";
  for (std::string path : {"/blocks?count=40&size=65536", "/chunked?count=40&size=65536"}) {
    auto result = run_program({"curl", "-sS", "-o", body.string(), url(path)});
    ASSERT_EQ(result.exit_code, 0) << path << ": " << result.err;
    std::string expected;
    for (int i = 0; i < 40; ++i) expected += test_block(i, 65536);
    EXPECT_TRUE(read_file(body) == expected) << path;
  }
  // HTTP/1.0 has no chunked coding: the end of the body is the end of the connection.
  auto result = run_program({"curl", "-sS", "-0", "-D", "-", "-o", body.string(), url("/chunked?count=3&size=10")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out.find("transfer-encoding"), std::string::npos) << result.out;
  EXPECT_EQ(read_file(body), test_block(0, 10) + test_block(1, 10) + test_block(2, 10));
  EXPECT_TRUE(wait_until([] { return body_counters().destroyed == body_counters().created; }));
}

TEST_F(ServerHttp1, FailedBodyClosesTheConnectionShortOfItsLength) {
  auto body = folder_.path() / "body";
  auto result = run_program({"curl", "-sS", "-w", "%{num_connects} ", url("/fail?count=10&size=1000"), "-o",
                             body.string(), url("/text"), "-o", "/dev/null"});
  // curl: "transfer closed with 8000 bytes remaining to read".
  EXPECT_EQ(result.exit_code, 0) << "the last transfer decides curl's exit code";
  EXPECT_NE(result.err.find("8000 bytes remaining"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(body), test_block(0, 1000) + test_block(1, 1000));
  // The next request needed a new connection.
  EXPECT_EQ(result.out, "1 1 ");
}

TEST_F(ServerHttp1, BodyEndingShortOfItsLengthClosesTheConnection) {
  auto result = run_program({"curl", "-sS", "-o", "/dev/null", url("/short")});
  EXPECT_EQ(result.exit_code, 18) << result.err;
  EXPECT_NE(result.err.find("50 bytes remaining"), std::string::npos) << result.err;
}

TEST_F(ServerHttp1, HeadSendsTheHeadAndNeverAsksTheBody) {
  auto result = run_program({"curl", "-sS", "-I", url("/blocks?count=4&size=1000")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("Content-Length: 4000\r\n"), std::string::npos) << result.out;
  EXPECT_TRUE(wait_until([] { return body_counters().destroyed == 1; }));
  EXPECT_EQ(body_counters().asked, 0);
}

TEST_F(ServerHttp1, ClientThatGoesAwayDropsTheBodyAtOnce) {
  int fd = connect_loopback(port_);
  ASSERT_GE(fd, 0);
  std::string request = "GET /stall HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string head = read_until(fd, "\r\n\r\n");
  EXPECT_NE(head.find("Content-Length: 100"), std::string::npos) << head;
  ASSERT_TRUE(wait_until([] { return body_counters().asked == 1; }));
  EXPECT_EQ(body_counters().destroyed, 0);
  ::close(fd);
  // The body is waiting for a block that never comes: only watching the
  // connection tells the server that nobody wants it any more.
  EXPECT_TRUE(wait_until([] { return body_counters().destroyed == 1; }));
}

TEST_F(ServerHttp1, PipelinedRequestsAreAnsweredInOrder) {
  int fd = connect_loopback(port_);
  ASSERT_GE(fd, 0);
  std::string requests =
      "GET /chunked?count=2&size=5 HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET http://x/text HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::write(fd, requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
  std::string answers = read_until(fd, "<never>");
  ::close(fd);
  auto first = answers.find("HTTP/1.1 200 OK");
  auto chunk = answers.find("5\r\naaaaa\r\n5\r\nbbbbb\r\n0\r\n\r\n");
  auto second = answers.find("hello world");
  auto third = answers.find("HTTP/1.1 404 Not Found");
  ASSERT_NE(first, std::string::npos) << answers;
  ASSERT_NE(chunk, std::string::npos) << answers;
  ASSERT_NE(second, std::string::npos) << answers;
  ASSERT_NE(third, std::string::npos) << answers;
  EXPECT_LT(first, chunk);
  EXPECT_LT(chunk, second);
  EXPECT_LT(second, third);
  EXPECT_NE(answers.find("connection: close"), std::string::npos) << answers;
}

// What a client that half-closes receives: everything until the server closes,
// or what came by `deadline` when it does not.
struct UntilClose {
  std::string received;
  bool closed = false;
};
UntilClose read_until_close(int fd, std::chrono::steady_clock::time_point deadline) {
  UntilClose result;
  char buffer[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return result;
    timeval wait{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) {
      result.closed = true;
      return result;
    }
    if (n < 0) return result;
    result.received.append(buffer, static_cast<std::size_t>(n));
  }
}

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// A client that sends its requests and at once shuts down its sending side gets
// every answer, then the server closes the connection: none is left open.
TEST_F(ServerHttp1, AClientThatHalfClosesGetsItsAnswersAndTheConnectionCloses) {
  struct Case {
    const char* name;
    int requests;  // pipelined keep-alive GETs of /text
  } cases[] = {{"one request", 1}, {"three pipelined requests", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> clients;
    for (int i = 0; i < 50; ++i) {
      int fd = connect_loopback(port_);
      ASSERT_GE(fd, 0);
      std::string requests;
      for (int r = 0; r < c.requests; ++r) requests += "GET /text HTTP/1.1\r\nHost: x\r\n\r\n";
      ASSERT_EQ(::write(fd, requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
      ::shutdown(fd, SHUT_WR);
      clients.push_back(fd);
    }
    int closed = 0;
    // One guard for all: a connection left open costs it once, not per client.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int fd : clients) {
      auto seen = read_until_close(fd, deadline);
      EXPECT_EQ(count_of(seen.received, "hello world"), static_cast<std::size_t>(c.requests)) << seen.received;
      closed += seen.closed;
      ::close(fd);
    }
    EXPECT_EQ(closed, 50) << "connections the server left open";
  }
}

// Requests the server cannot take whole are answered, and the connection then
// closes: a Transfer-Encoding not ending in chunked leaves the body's length
// unknown, so nothing after it may be taken for a request.
TEST_F(ServerHttp1, RequestsThatCannotBeReadAreAnsweredThenTheConnectionCloses) {
  struct Case {
    std::string name;
    std::string request;  // followed on the connection by a GET of /text
    std::string status_line;
  } cases[] = {
      {"gzip", "POST /text HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"chunked then gzip", "POST /text HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"length and chunked",
       "POST /text HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"no request line", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a head past 64 KiB", "GET /text HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(70000, 'b') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    std::string bytes = c.request + "GET /text HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    auto seen = read_until_close(fd, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    ::close(fd);
    EXPECT_TRUE(seen.received.starts_with(c.status_line + "\r\n")) << seen.received;
    EXPECT_NE(seen.received.find("\r\nconnection: close\r\n"), std::string::npos) << seen.received;
    EXPECT_EQ(seen.received.find("hello world"), std::string::npos) << seen.received;
    EXPECT_TRUE(seen.closed);
  }
  // Chunked as the last coding is a length the server knows.
  int fd = connect_loopback(port_);
  std::string chunked = "POST /text HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"
                        "GET /text HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::write(fd, chunked.data(), chunked.size()), static_cast<ssize_t>(chunked.size()));
  auto seen = read_until_close(fd, std::chrono::steady_clock::now() + std::chrono::seconds(60));
  ::close(fd);
  EXPECT_EQ(count_of(seen.received, "hello world"), 2u) << seen.received;
}

}  // namespace
}  // namespace velloscape::test
