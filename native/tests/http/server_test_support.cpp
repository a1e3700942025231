/*
 * Implements the shared test server. start_test_server binds an acceptor to loopback port 0 and
 * spawns the serving coroutine on the shared run time, which passes each request to TestHandler.
 * TestHandler picks an answer by path and sizes it from the query. Bodies of blocks come from
 * TestBody, which yields one block per call to next and counts its creation, each request for a
 * block, and its destruction in the process-wide BodyCounters.
 */
#include "server_test_support.hpp"

#include "platform/runtime/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace velloscape::test {

namespace asio = boost::asio;
namespace http = platform::http;

// A function-local static, so every test and every server coroutine in the process shares one set
// of counters; ServerTestBase::SetUp clears it before each test.
BodyCounters& body_counters() {
  static BodyCounters counters;
  return counters;
}

// Index 27 with size 3 gives "bbb", since 27 % 26 is 1, so blocks 26 apart repeat their letter.
std::string test_block(int index, std::size_t size) {
  return std::string(size, static_cast<char>('a' + index % 26));
}

namespace {

// Splits the text after the first '?' on '&', then each piece on its first '='. For
// "/x?count=3&size" it gives count "3" and size "". A later duplicate key overwrites an earlier
// one, and nothing is percent-decoded.
std::map<std::string, std::string> query_of(std::string_view target) {
  std::map<std::string, std::string> pairs;
  auto mark = target.find('?');
  if (mark == std::string_view::npos) return pairs;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    auto eq = piece.find('=');
    pairs[std::string(piece.substr(0, eq))] = eq == std::string_view::npos ? "" : std::string(piece.substr(eq + 1));
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
  }
  return pairs;
}

class TestBody final : public http::BodyPull {
 public:
  TestBody(int count, std::size_t size, int fail_at, bool stall)
      : count_(count), size_(size), fail_at_(fail_at), stall_(stall) {
    ++body_counters().created;
  }
  ~TestBody() override { ++body_counters().destroyed; }

  // The stall is awaited before the other checks, so a stalled body yields nothing. A failure is
  // checked before the end: with fail_at_ 2, /fail yields blocks 0 and 1 and then the error.
  asio::awaitable<http::BodyPiece> next() override {
    ++body_counters().asked;
    if (stall_) {
      asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
      co_await forever.async_wait(asio::use_awaitable);
    }
    if (next_ == fail_at_) co_return std::unexpected(http::Error{http::ErrorKind::body, "upstream gone"});
    if (next_ == count_) co_return std::nullopt;
    co_return test_block(next_++, size_);
  }

 private:
  int count_;
  std::size_t size_;
  int fail_at_;
  bool stall_;
  int next_ = 0;
};

class TestHandler final : public http::Handler {
 public:
  asio::awaitable<http::ServerResponse> handle(http::ServerRequest request) override {
    ++body_counters().handled;
    http::ServerResponse response;
    auto query = query_of(request.target);
    int count = query.contains("count") ? std::stoi(query["count"]) : 0;
    std::size_t size = query.contains("size") ? std::stoul(query["size"]) : 0;
    // Count is widened to 64 bits before the product: count 32 and size 524288 give "16777216".
    std::string length = std::to_string(static_cast<std::uint64_t>(count) * size);
    auto path = request.path();
    if (path == "/text") {
      response.headers = {{"x-test", "1"}};
      response.body = std::string("hello world");
    } else if (path == "/blocks") {
      response.headers = {{"Content-Length", length}};
      response.body = std::make_unique<TestBody>(count, size, -1, false);
    } else if (path == "/chunked") {
      response.body = std::make_unique<TestBody>(count, size, -1, false);
    } else if (path == "/fail") {
      response.headers = {{"Content-Length", length}};
      response.body = std::make_unique<TestBody>(count, size, 2, false);
    } else if (path == "/short") {
      response.headers = {{"Content-Length", "100"}};
      response.body = std::make_unique<TestBody>(1, 50, -1, false);
    } else if (path == "/stall") {
      response.headers = {{"Content-Length", "100"}};
      response.body = std::make_unique<TestBody>(1, 100, -1, true);
    } else {
      response.status = 404;
      response.body = std::string();
    }
    co_return response;
  }
};

}  // namespace

// Port 0 lets the system choose a free port. The port is read back before the acceptor is moved
// into serve. The server is detached and runs for the rest of the process.
int start_test_server() {
  auto& io = platform::runtime::shared();
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  int port = acceptor.local_endpoint().port();
  asio::co_spawn(io, http::serve(std::move(acceptor), std::make_shared<TestHandler>()), asio::detached);
  return port;
}

std::string ServerTestBase::read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace velloscape::test
