// The proxy against upstreams that misbehave without end: a chunk body that
// goes on past its range, an upstream that falls silent, one whose file
// changes length, and a page that names endless distinct URLs. The proxy here
// gives up on a silent upstream after a short idle time of its own.
#include "server_fixture.hpp"

#include "platform/loopback_listener.hpp"
#include "proxy/content_length_cache.hpp"
#include "proxy/server.hpp"
#include "support/fault_upstream.hpp"
#include "support/test_socket.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace velloscape::test {
namespace {

using namespace std::chrono_literals;

// Short, so a silent upstream costs a test about a second per try; long enough
// that an upstream that is sending never looks silent on a busy machine.
constexpr auto idle = 1000ms;
constexpr std::uint64_t chunk = 524288;

// A proxy server of this test program's own, whose upstream idle time is `idle`.
int impatient_proxy_port() {
  static int port = [] {
    auto listener = platform::listen_on_loopback(0, 1024);
    if (!listener || !platform::set_non_blocking(*listener))
      throw std::runtime_error("cannot bind a proxy listener");
    int chosen = platform::local_port(*listener).value();
    proxy::start_proxy_server(*listener, proxy::UpstreamLimits{.idle = idle});
    return chosen;
  }();
  return port;
}

std::string target_for(const std::string& upstream_url) {
  return "/_videoproxy?url=" + query_encode(upstream_url) + "&token=" + query_encode(valid_token());
}

std::string proxied(const std::string& upstream_url) {
  return "http://127.0.0.1:" + std::to_string(impatient_proxy_port()) + target_for(upstream_url);
}

// The video's length as a probe would have learnt it, so that the only
// requests the upstream gets are the ones a case makes silent or endless: a
// probe that a busy machine answers late is no part of what these check.
void length_known(const FaultUpstream& upstream, std::uint64_t size) {
  proxy::content_length_cache().insert(upstream.url(), size);
}

bool is_probe(const UpstreamRequest& request) {
  return request.range == "bytes=0-0";
}

std::size_t probes(const FaultUpstream& upstream) {
  auto requests = upstream.requests();
  return static_cast<std::size_t>(std::ranges::count_if(requests, is_probe));
}

// The captured "[PROXY]" lines that name `url`: an earlier case's downloads
// ending in the same process print lines of their own.
std::vector<std::string> lines_naming(const StdoutCapture& capture, const std::string& url) {
  std::vector<std::string> lines;
  for (auto& line : capture.proxy_lines()) {
    if (line.find(url) != std::string::npos) lines.push_back(std::move(line));
  }
  return lines;
}

std::size_t count_line(const StdoutCapture& capture, const std::string& wanted) {
  auto lines = capture.proxy_lines();
  return static_cast<std::size_t>(std::ranges::count(lines, wanted));
}

// The three failed tries of the first chunk, each with its warning, then the
// answer cut after its headers.
void expect_three_failed_tries(const StdoutCapture& capture, const std::string& url,
                               const std::string& warning) {
  std::vector<std::string> expected{"[PROXY] Incoming range request: " + url +
                                    " (Range: bytes=0-)"};
  for (int attempt = 1; attempt <= 3; ++attempt) {
    expected.push_back("[PROXY] [WARNING] Chunk download try " + std::to_string(attempt) + " " +
                       warning);
  }
  EXPECT_EQ(lines_naming(capture, url), expected);
  EXPECT_EQ(
      count_line(capture,
                 "[PROXY] [ERROR] Failed to download complete chunk 0-524287 after 3 retries"),
      1u);
}

TEST(ProxyHostileUpstream, AChunkBodyLongerThanItsRangeIsStoppedAndFailsTheTry) {
  // The first chunk's right bytes, then more for as long as anyone reads.
  FaultUpstream upstream(3 * chunk, [](const UpstreamRequest& request) {
    if (!is_probe(request) && request.bounds && request.bounds->first == 0)
      return FaultAction::endless();
    return FaultAction::serve();
  });
  const std::string url = upstream.url();
  length_known(upstream, 3 * chunk);
  StdoutCapture capture;
  auto answer = curl({"--http1.1", proxied(url)});
  EXPECT_EQ(answer.run.exit_code, 18) << answer.run.err;
  EXPECT_EQ(answer.head.status, 206);
  EXPECT_TRUE(answer.body.empty()) << answer.body.size();
  expect_three_failed_tries(
      capture, url,
      "failed reading bytes for range 0-524287: error decoding response body for url (" + url +
          ")");
  // Each try stopped as the bytes beyond its range came: nothing like the
  // 256 MiB the upstream would send each of the three (the sockets hold a
  // few MiB between them).
  ASSERT_TRUE(upstream.wait_until_idle());
  EXPECT_LT(upstream.body_bytes_sent(), 64u << 20);
}

TEST(ProxyHostileUpstream, ASilentChunkIsRetriedThenFailsTheAnswer) {
  struct Case {
    const char* what;
    FaultAction action;
    std::string warning;  // after "try N ", with {url} for the upstream's URL
  };
  const Case cases[] = {
      {"no head", FaultAction::stall(),
       "network error for range 0-524287: error sending request for url ({url})"},
      {"silent body", FaultAction::stall_body(1000),
       "failed reading bytes for range 0-524287: error decoding response body for url ({url})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FaultUpstream upstream(3 * chunk, [&](const UpstreamRequest& request) {
      if (!is_probe(request) && request.bounds && request.bounds->first == 0) return c.action;
      return FaultAction::serve();
    });
    const std::string url = upstream.url();
    length_known(upstream, 3 * chunk);
    StdoutCapture capture;
    auto answer = curl({"--http1.1", proxied(url)});
    EXPECT_EQ(answer.run.exit_code, 18) << answer.run.err;
    EXPECT_EQ(answer.head.value("content-length"), std::to_string(3 * chunk));
    std::string warning = c.warning;
    warning.replace(warning.find("{url}"), 5, url);
    expect_three_failed_tries(capture, url, warning);
    EXPECT_EQ(upstream.requests().size(), 3u) << "three tries";
  }
}

TEST(ProxyHostileUpstream, ASilentProbeIsAnsweredWithTheClientsText) {
  FaultUpstream upstream(3 * chunk, [](const UpstreamRequest&) { return FaultAction::stall(); });
  const std::string url = upstream.url();
  StdoutCapture capture;
  auto answer = curl({proxied(url)});
  const std::string failure = "error sending request for url (" + url + ")";
  EXPECT_EQ(answer.head.status, 500);
  EXPECT_EQ(answer.body, failure);
  EXPECT_EQ(
      lines_naming(capture, url),
      (std::vector<std::string>{"[PROXY] Incoming range request: " + url + " (Range: bytes=0-)",
                                "[PROXY] [ERROR] Failed content-length check: " + failure}));
}

// A plain HTTP/1.1 client on a small receive buffer, so that when it stops
// reading the proxy soon stops asking for blocks.
class SlowReader {
 public:
  explicit SlowReader(int port) {
    start_sockets();
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 16 * 1024;
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small),
                 sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot reach the proxy");
    }
  }
  ~SlowReader() { close_socket(socket_); }

  void send_request(const std::string& method, const std::string& target) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send_all(socket_, text.data(), text.size());
  }
  // The answer's head, up to its blank line; "" when the connection ended.
  std::string read_head() {
    while (pending_.find("\r\n\r\n") == std::string::npos) {
      if (!receive()) return "";
    }
    auto end = pending_.find("\r\n\r\n") + 4;
    std::string head = pending_.substr(0, end);
    pending_.erase(0, end);
    return head;
  }
  std::string read_bytes(std::size_t count) {
    while (pending_.size() < count) {
      if (!receive()) break;
    }
    std::string bytes = pending_.substr(0, std::min(count, pending_.size()));
    pending_.erase(0, bytes.size());
    return bytes;
  }

 private:
  bool receive() {
    char buffer[16384];
    auto got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  socket_t socket_ = no_socket;
  std::string pending_;
};

// A client that takes nothing for several idle times holds the downloads in
// flight paused: that is no silence of the upstream's, and the answer goes on
// whole once the client reads again.
TEST(ProxyHostileUpstream, AClientThatStopsReadingIsNoSilentUpstream) {
  constexpr std::uint64_t size = 12 * chunk;
  // Each chunk comes slower than the one before (yet never silent for long),
  // so that those after the one handed last are half-way when the client stops.
  FaultUpstream upstream(size, [](const UpstreamRequest& request) {
    const std::uint64_t index = request.bounds ? request.bounds->first / chunk : 0;
    return FaultAction::paced(std::chrono::milliseconds(20 * index));
  });
  const std::string url = upstream.url();
  length_known(upstream, size);
  StdoutCapture capture;
  SlowReader reader(impatient_proxy_port());
  reader.send_request("GET", target_for(url));
  std::string head = reader.read_head();
  ASSERT_TRUE(head.starts_with("HTTP/1.1 206 ")) << head;
  // Quickly at first, so the stream has several ranges in flight; then not at all.
  std::string body = reader.read_bytes(2 * chunk);
  std::this_thread::sleep_for(3 * idle);
  body += reader.read_bytes(size - body.size());
  EXPECT_TRUE(body == FaultUpstream::content(0, size - 1)) << body.size();
  for (const auto& line : lines_naming(capture, url))
    EXPECT_EQ(line.find("[WARNING]"), std::string::npos) << line;
}

// The length learnt first is not kept for ever when the upstream says
// otherwise: the next request after a 206 that names another total is
// answered with the new one, without another probe. (Each asks for bytes not
// asked before, which the proxy's range cache does not hold.)
TEST(ProxyHostileUpstream, AChunkThatNamesAnotherTotalReplacesTheKeptOne) {
  FaultUpstream upstream(1'000'000);
  const std::string url = upstream.url();
  auto ask = [&](std::uint64_t first) {
    const std::uint64_t last = first + 99;
    auto answer = curl({"-H", "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last),
                        video_proxy_url(url, valid_token())});
    EXPECT_EQ(answer.run.exit_code, 0) << answer.run.err;
    EXPECT_TRUE(answer.body == FaultUpstream::content(first, last)) << first;
    std::string range = answer.head.value("content-range");
    return range.substr(range.find('/') + 1);
  };
  EXPECT_EQ(ask(0), "1000000");
  upstream.set_size(2'000'000);  // the file was replaced by a longer one
  EXPECT_EQ(ask(100), "1000000") << "this answer's total was taken before its chunk came";
  EXPECT_EQ(ask(200), "2000000");
  upstream.set_size(1500);  // and by a shorter one
  EXPECT_EQ(ask(300), "2000000");
  EXPECT_EQ(ask(400), "1500");
  EXPECT_EQ(probes(upstream), 1u);
}

// A page that names endless distinct long URLs: the lengths kept stay within
// their bound, the least recently used going first.
TEST(ProxyHostileUpstream, LengthsOfManyLongUrlsStayWithinTheirBound) {
  FaultUpstream upstream(5000);
  auto url_of = [&](int i) {
    return upstream.url() + "?n=" + std::to_string(i) + "&pad=" + std::string(20000, 'p');
  };
  // The program's own proxy: an upstream slow to answer a probe on a busy
  // machine is no fault here, and the kept lengths are the process's.
  SlowReader client(proxy_port());
  // HEAD: the proxy learns the length and answers, and fetches no chunk.
  auto head_of = [&](int i) {
    client.send_request("HEAD", target_for(url_of(i)));
    return client.read_head();
  };
  constexpr int urls = 400;  // 8 MB of URLs
  for (int i = 0; i < urls; ++i) ASSERT_TRUE(head_of(i).starts_with("HTTP/1.1 206 ")) << i;
  EXPECT_EQ(probes(upstream), static_cast<std::size_t>(urls));
  EXPECT_LE(proxy::content_length_cache().charged_bytes(), 4u << 20);

  head_of(urls - 1);  // kept: no probe
  EXPECT_EQ(probes(upstream), static_cast<std::size_t>(urls));
  head_of(0);  // dropped long ago: probed again
  EXPECT_EQ(probes(upstream), static_cast<std::size_t>(urls) + 1);
}

}  // namespace
}  // namespace velloscape::test
