// The proxy fetches from upstream no more than its client takes: a client that
// reads slowly, or an answer under a rate limit, gets N bytes while nginx sends
// at most N and two chunks; a client that goes away stops the upstream traffic.
#include "server_fixture.hpp"

#include "proxy/chunk_list.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace velloscape::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using proxy::PROXY_CHUNK_SIZE;

// A client of the proxy with a small receive buffer of its own, that reads the
// answer to `target` at `bytes_per_second` for `duration` and then closes.
// Returns the bytes it read, head included.
std::uint64_t read_slowly(const std::string& target, std::uint64_t bytes_per_second, std::chrono::milliseconds duration) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int buffer = 64 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(proxy_port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));

  // Reads time out, so that a client faster than the answer still stops on time.
  const timeval read_limit{0, 50000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &read_limit, sizeof read_limit);
  constexpr auto step = 50ms;
  const std::uint64_t per_step = bytes_per_second * step.count() / 1000;
  std::uint64_t got = 0;
  std::string block(64 * 1024, '\0');
  const auto end = Clock::now() + duration;
  for (auto next = Clock::now(); Clock::now() < end;) {
    for (std::uint64_t allowed = per_step; allowed > 0 && Clock::now() < end;) {
      ssize_t n = ::recv(fd, block.data(), std::min<std::uint64_t>(allowed, block.size()), 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
      if (n < 0) continue;
      got += static_cast<std::uint64_t>(n);
      allowed -= static_cast<std::uint64_t>(n);
    }
    next += step;
    std::this_thread::sleep_until(next);
  }
  ::close(fd);
  return got;
}

class ProxyPacing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { upstream_ = new VideoUpstream(); }
  static void TearDownTestSuite() {
    delete upstream_;
    upstream_ = nullptr;
  }

  // nginx's bytes for random.bin once every request the proxy made has ended.
  static std::uint64_t settled_upstream_bytes() {
    std::uint64_t last = upstream_->body_bytes_sent("/random.bin");
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(250ms);
      std::uint64_t now = upstream_->body_bytes_sent("/random.bin");
      if (now == last && i >= 3) break;
      last = now;
    }
    return last;
  }

  static VideoUpstream* upstream_;
};
VideoUpstream* ProxyPacing::upstream_ = nullptr;

TEST_F(ProxyPacing, ASlowReaderGetsNBytesWhileUpstreamSendsAtMostTwoChunksMore) {
  const std::uint64_t before = settled_upstream_bytes();
  const std::string target = "/_videoproxy?url=" + query_encode(upstream_->url("/random.bin")) + "&token=" + valid_token();
  // 400 KiB/s for 3 s: the answer's 64 MiB would take nearly three minutes.
  const std::uint64_t got = read_slowly(target, 400 * 1024, 3000ms);
  const std::uint64_t sent = settled_upstream_bytes() - before;
  EXPECT_GT(got, 1000u * 1024);
  EXPECT_LE(sent, got + 2 * PROXY_CHUNK_SIZE) << "read " << got << ", nginx sent " << sent;
}

TEST_F(ProxyPacing, ARateLimitedAnswerFetchesWhatItDeliversAndStopsWithTheClient) {
  const std::uint64_t before = settled_upstream_bytes();
  // 1 MiB/s: a chunk every 500 ms. The client reads as fast as it can.
  const std::string target = "/_videoproxy?url=" + query_encode(upstream_->url("/random.bin")) + "&token=" +
                             valid_token() + "&limitBps=1048576";
  const auto started = Clock::now();
  const std::uint64_t got = read_slowly(target, 100 << 20, 3000ms);
  const std::uint64_t sent = settled_upstream_bytes() - before;
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_GT(got, 2u << 20);
  EXPECT_LE(static_cast<double>(got), seconds * 1048576 + 4096) << "the limit holds";
  EXPECT_LE(sent, got + 2 * PROXY_CHUNK_SIZE) << "read " << got << ", nginx sent " << sent;

  // Gone: nothing more leaves the upstream.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(upstream_->body_bytes_sent("/random.bin") - before, sent);
}

}  // namespace
}  // namespace velloscape::test
