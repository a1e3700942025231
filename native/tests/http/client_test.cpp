#include "platform/http/client.hpp"

#include "support/await_result.hpp"
#include "support/fault_upstream.hpp"
#include "support/nginx_server.hpp"
#include "support/program_run.hpp"
#include "support/wait_until.hpp"

#ifdef _WIN32
#include "support/unix_bridge_windows.hpp"
#endif

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace velloscape::platform::http {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::await_result;
using test::NginxServer;
using test::TempFolder;

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(generator());
  return bytes;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Waits until nginx has logged `lines` requests (it logs a request when it ends).
std::vector<std::string> wait_for_log(const std::filesystem::path& path, std::size_t lines,
                                      std::chrono::seconds limit = 10s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<std::string> found;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    found.clear();
    for (std::string line; std::getline(in, line);) found.push_back(line);
    if (found.size() >= lines) return found;
    std::this_thread::sleep_for(20ms);
  }
  return found;
}

// One nginx with files and redirects; logs what each request carried.
class ClientTest : public ::testing::Test {
 protected:
  static constexpr std::size_t big_size = 8 * 1024 * 1024;

  ClientTest()
      : small_(random_bytes(100000, 1)),
        big_(random_bytes(big_size, 2)),
        nginx_(server_body(), "log_format probe '$request|$http_accept|$http_user_agent|"
                              "$http_accept_encoding|$http_range|$status|$body_bytes_sent|"
                              "$request_completion|$connection';") {}

  std::string server_body() {
    write_file(files_.path() / "small.bin", small_);
    write_file(files_.path() / "big.bin", big_);
    std::ostringstream body;
    body << "root " << files_.path().string() << ";\n"
         << "access_log requests.log probe;\n"
         << "location /slow/ { alias " << files_.path().string() << "/; limit_rate 1m; }\n"
         << "location = /moved { return 302 /small.bin; }\n"
         << "location = /to-ftp { return 302 ftp://127.0.0.1/file; }\n"
         << "location = /moved-to-ftp { return 302 /to-ftp; }\n";
    // A chain of redirects: /hop/N leads to /hop/N-1, and /hop/0 to the file.
    body << "location = /hop/0 { return 302 /small.bin; }\n";
    for (int n = 1; n <= 12; ++n) {
      body << "location = /hop/" << n << " { return 301 /hop/" << n - 1 << "; }\n";
    }
    return body.str();
  }

  std::filesystem::path log_path() const { return nginx_.folder() / "requests.log"; }

  TempFolder files_;
  std::string small_;
  std::string big_;
  NginxServer nginx_;
};

TEST_F(ClientTest, FetchGivesStatusHeadersAndWholeBody) {
  Client client({.pooled = true});
  auto result = await_result(client.fetch({.url = nginx_.url("/small.bin"), .headers = {}, .timeout = {}}));
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->head.status, 200);
  EXPECT_EQ(result->head.reason, "OK");
  EXPECT_EQ(result->head.content_length, small_.size());
  ASSERT_NE(result->head.header("Content-Length"), nullptr);
  EXPECT_EQ(*result->head.header("content-length"), std::to_string(small_.size()));
  EXPECT_EQ(result->head.url, nginx_.url("/small.bin"));
  EXPECT_TRUE(result->body == small_);

  auto missing = await_result(client.fetch({.url = nginx_.url("/absent"), .headers = {}, .timeout = {}}));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->head.status, 404);
  EXPECT_EQ(missing->head.reason, "Not Found");

  // What the server sees: accept */*, no user-agent, no content coding asked for.
  auto lines = wait_for_log(log_path(), 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("GET /small.bin HTTP/1.1|*/*|-|-|-|200|100000|OK|")) << lines[0];
}

TEST_F(ClientTest, RangedFetchAndStreamedBodyMatchTheFile) {
  Client client({.pooled = true});
  auto ranged = await_result(
      client.fetch({.url = nginx_.url("/big.bin"), .headers = {{"range", "bytes=1000-524287"}}, .timeout = {}}));
  ASSERT_TRUE(ranged.has_value()) << ranged.error().text;
  EXPECT_EQ(ranged->head.status, 206);
  EXPECT_EQ(ranged->head.reason, "Partial Content");
  EXPECT_EQ(*ranged->head.header("content-range"), "bytes 1000-524287/" + std::to_string(big_size));
  EXPECT_TRUE(ranged->body == big_.substr(1000, 524287 - 1000 + 1));

  // A consumer slower than the transfer still gets every byte in order.
  auto streamed = await_result([&]() -> asio::awaitable<std::string> {
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    Request request{.url = nginx_.url("/big.bin"), .headers = {}, .timeout = {}};
    auto stream = co_await client.open(std::move(request));
    if (!stream) co_return "open failed: " + stream.error().text;
    EXPECT_EQ((*stream)->head().content_length, big_size);
    std::string body;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (int pieces = 0;; ++pieces) {
      auto piece = co_await (*stream)->next_piece();
      if (!piece) co_return "piece failed: " + piece.error().text;
      if (!*piece) break;
      body += **piece;
      if (pieces < 20) {
        timer.expires_after(10ms);
        co_await timer.async_wait(asio::use_awaitable);
      }
    }
    co_return body;
  }());
  EXPECT_EQ(streamed.size(), big_.size());
  EXPECT_TRUE(streamed == big_);
}

TEST_F(ClientTest, RedirectsAreFollowedUpToTen) {
  Client client({.pooled = true});
  auto moved = await_result(client.fetch({.url = nginx_.url("/moved"), .headers = {}, .timeout = {}}));
  ASSERT_TRUE(moved.has_value()) << moved.error().text;
  EXPECT_EQ(moved->head.status, 200);
  EXPECT_EQ(moved->head.url, nginx_.url("/small.bin"));
  EXPECT_TRUE(moved->body == small_);

  // /hop/9 takes ten redirects to reach the file; /hop/10 would need an eleventh.
  auto ten = await_result(client.fetch({.url = nginx_.url("/hop/9"), .headers = {}, .timeout = {}}));
  ASSERT_TRUE(ten.has_value()) << ten.error().text;
  EXPECT_EQ(ten->head.status, 200);

  auto eleven = await_result(client.open({.url = nginx_.url("/hop/10"), .headers = {}, .timeout = {}}));
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().kind, ErrorKind::redirect);
  EXPECT_TRUE(eleven.error().text.starts_with("error following redirect for url (" + nginx_.url("/hop/")))
      << eleven.error().text;
}

TEST_F(ClientTest, ARedirectToAnotherSchemeIsARedirectFailure) {
  Client client({.pooled = false});
  for (const std::string path : {"/to-ftp", "/moved-to-ftp"}) {
    auto result = await_result(client.fetch({.url = nginx_.url(path), .headers = {}, .timeout = {}}));
    ASSERT_FALSE(result.has_value()) << path;
    EXPECT_EQ(result.error().kind, ErrorKind::redirect) << path;
    EXPECT_TRUE(result.error().text.starts_with("error following redirect for url (")) << result.error().text;
  }
}

// An answer that is no HTTP (another protocol on that port) is a failed
// exchange, not a request that could not be built.
TEST(ClientErrors, AnAnswerThatIsNotHttpFailsTheSending) {
  test::FaultUpstream upstream(1000, [](const test::UpstreamRequest&) { return test::FaultAction::not_http(); });
  Client client({.pooled = true});
  auto result = await_result(client.fetch({.url = upstream.url(), .headers = {}, .timeout = {}}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::request);
  EXPECT_EQ(result.error().text, "error sending request for url (" + upstream.url() + ")");
}

TEST(ClientErrors, TextsNameTheUrlWithoutUserInformation) {
  Client client({.pooled = false});
  const std::string port = std::to_string(test::free_loopback_port());
  const std::string huge_url = "http://127.0.0.1:" + port + "/" + std::string(8'000'000, 'a');
  struct Case {
    std::string url;
    ErrorKind kind;
    std::string text;
  };
  const Case cases[] = {
      {"", ErrorKind::builder, "builder error"},
      {"demo", ErrorKind::builder, "builder error"},
      {" Demo", ErrorKind::builder, "builder error"},
      {"http://", ErrorKind::builder, "builder error"},
      {"mailto:someone@example.com", ErrorKind::builder, "builder error for url (mailto:someone@example.com)"},
      {"ftp://example.com/file", ErrorKind::builder, "builder error for url (ftp://example.com/file)"},
      {"http://127.0.0.1:" + port + "/login", ErrorKind::request,
       "error sending request for url (http://127.0.0.1:" + port + "/login)"},
      {"http://user:secret@127.0.0.1:" + port, ErrorKind::request,
       "error sending request for url (http://127.0.0.1:" + port + "/)"},
      // curl refuses a URL of more than 8000000 bytes: that request fails alone,
      // and its text quotes the URL's first 2000 characters.
      {huge_url, ErrorKind::builder, "builder error for url (" + huge_url.substr(0, 2000) + "\u2026)"},
  };
  for (const auto& c : cases) {
    const std::string shown = c.url.substr(0, 60);
    auto result = await_result(client.fetch({.url = c.url, .headers = {}, .timeout = {}}));
    ASSERT_FALSE(result.has_value()) << shown;
    EXPECT_EQ(result.error().kind, c.kind) << shown;
    EXPECT_TRUE(result.error().text == c.text) << shown << ": " << result.error().text.substr(0, 80);
    auto stream = await_result(client.open({.url = c.url, .headers = {}, .timeout = {}}));
    ASSERT_FALSE(stream.has_value()) << shown;
    EXPECT_TRUE(stream.error().text == c.text) << shown << ": " << stream.error().text.substr(0, 80);
  }
}

TEST(ClientTls, AServerCertificateNobodyVouchesForIsRefused) {
#ifdef _WIN32
  if (test::under_wine()) {
    GTEST_SKIP() << "Wine's Schannel leaves server certificates unchecked; Windows' checks them against its store";
  }
#endif
  TempFolder keys;
  const std::string key = (keys.path() / "key.pem").string();
  const std::string cert = (keys.path() / "cert.pem").string();
  auto made = test::run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                 "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const int tls_port = test::free_loopback_port();
  NginxServer nginx("listen 127.0.0.1:" + std::to_string(tls_port) + " ssl http2;\n" +
                    "ssl_certificate " + cert + ";\nssl_certificate_key " + key + ";\n" +
                    "location / { return 200 'secret'; }\n");
  test::wait_for_port(tls_port);
  // The server does answer over TLS to a client that skips the check.
  auto insecure = test::run_program({"curl", "-sk", "https://127.0.0.1:" + std::to_string(tls_port) + "/"});
  EXPECT_EQ(insecure.out, "secret");

  Client client({.pooled = true});
  const std::string url = "https://127.0.0.1:" + std::to_string(tls_port) + "/";
  auto result = await_result(client.fetch({.url = url, .headers = {}, .timeout = {}}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "error sending request for url (" + url + ")");
}

TEST_F(ClientTest, FreshClientNeverReusesAConnectionPooledClientDoes) {
  for (bool pooled : {false, true}) {
    Client client({.pooled = pooled});
    for (int i = 0; i < 2; ++i) {
      auto result = await_result(client.fetch({.url = nginx_.url("/small.bin"), .headers = {}, .timeout = {}}));
      ASSERT_TRUE(result.has_value()) << result.error().text;
    }
  }
  auto lines = wait_for_log(log_path(), 4);
  ASSERT_EQ(lines.size(), 4u);
  auto connection = [](const std::string& line) { return line.substr(line.rfind('|') + 1); };
  EXPECT_NE(connection(lines[0]), connection(lines[1]));
  EXPECT_EQ(connection(lines[2]), connection(lines[3]));
}

// A request that ended before its whole body was sent.
bool ended_early(const std::string& line) { return line.find("|OK|") == std::string::npos; }

TEST_F(ClientTest, DroppingAStreamOrCancellingTheAwaiterStopsTheTransfer) {
  Client client({.pooled = true});
  // Dropping the stream after one piece of a slowly served file.
  auto got = await_result([&]() -> asio::awaitable<std::size_t> {
    Request request{.url = nginx_.url("/slow/big.bin"), .headers = {}, .timeout = {}};
    auto stream = co_await client.open(std::move(request));
    if (!stream) co_return 0;
    auto piece = co_await (*stream)->next_piece();
    co_return piece && *piece ? (*piece)->size() : 0;
  }());
  EXPECT_GT(got, 0u);

  // A whole-body fetch that loses a race against a timer.
  using namespace asio::experimental::awaitable_operators;
  auto raced = await_result([&]() -> asio::awaitable<int> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 300ms);
    Request request{.url = nginx_.url("/slow/big.bin"), .headers = {}, .timeout = {}};
    auto winner = co_await (client.fetch(std::move(request)) || timer.async_wait(asio::use_awaitable));
    co_return static_cast<int>(winner.index());
  }());
  EXPECT_EQ(raced, 1);

  // Both requests end before their bodies are sent whole: nginx logs them
  // without the "OK" of a complete answer.
  auto lines = wait_for_log(log_path(), 2, 120s);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) EXPECT_TRUE(ended_early(line)) << line;
}

// A started fetch dropped while its callback runs on the client thread: the
// callback, and everything it holds of its caller (a channel, an executor), is
// gone before the drop returns, never destroyed later on the client thread.
TEST_F(ClientTest, DroppingAStartedFetchWaitsForItsRunningCallback) {
  Client client({.pooled = true});
  struct Sentinel {
    std::atomic<bool>* alive;
    explicit Sentinel(std::atomic<bool>* flag) : alive(flag) { *alive = true; }
    ~Sentinel() { *alive = false; }
  };
  std::atomic<bool> alive{false};
  std::atomic<bool> running{false};
  auto sentinel = std::make_shared<Sentinel>(&alive);
  auto handle = client.start({.url = nginx_.url("/small.bin"), .headers = {}, .timeout = {}}, {}, 0,
                             [held = std::move(sentinel), &running](std::expected<Response, Error>) {
                               running = true;
                               std::this_thread::sleep_for(300ms);
                             });
  ASSERT_TRUE(handle);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!running && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(running);
  handle.reset();
  EXPECT_FALSE(alive) << "the callback outlived the dropped fetch";
}

TEST_F(ClientTest, RequiredStatusEndsAWrongAnswerUnread) {
  Client client({.pooled = true});
  auto result = await_result(client.fetch({.url = nginx_.url("/slow/big.bin"), .headers = {}, .timeout = {}},
                                          {.required_status = 206}));
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->head.status, 200);
  EXPECT_TRUE(result->body.empty());
  auto lines = wait_for_log(log_path(), 1, 120s);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(ended_early(lines[0])) << lines[0];
}

TEST_F(ClientTest, TimeLimitEndsTheExchange) {
  Client client({.pooled = true});
  auto result = await_result(client.fetch(
      {.url = nginx_.url("/slow/big.bin"), .headers = {}, .timeout = std::chrono::milliseconds(300)}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "error decoding response body for url (" + nginx_.url("/slow/big.bin") + ")");
}

}  // namespace
}  // namespace velloscape::platform::http

namespace velloscape::platform::http {
namespace {

// The outcome of a fetch begun with Client::start, awaited from the test's thread.
struct Outcome {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<std::expected<Response, Error>> result;

  FetchDone receiver() {
    return [this](std::expected<Response, Error> answer) {
      std::lock_guard lock(mutex);
      result.emplace(std::move(answer));
      arrived.notify_all();
    };
  }
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, limit, [&] { return result.has_value(); });
  }
};

TEST_F(ClientTest, AClosedReadGateHoldsTheBodyUntilItOpens) {
  Client client({.pooled = true});
  auto gate = std::make_shared<ReadGate>();
  Outcome held;
  auto handle = client.start({.url = nginx_.url("/big.bin"), .headers = {}, .timeout = {}},
                             {.required_status = {}, .gate = gate}, 0, held.receiver());
  ASSERT_TRUE(handle);
  // Closed: the body stops at its first piece, so the 8 MiB answer cannot end
  // (nginx logs a request only when it ends).
  EXPECT_FALSE(held.wait(600ms));
  EXPECT_TRUE(wait_for_log(log_path(), 1, 1s).empty());

  gate->open();
  ASSERT_TRUE(held.wait(5000ms));
  ASSERT_TRUE(held.result->has_value()) << held.result->error().text;
  EXPECT_TRUE((*held.result)->body == big_);

  // Dropping a fetch that its gate holds ends its request at once. The
  // upstream sends a piece of the body and then waits for the client to go.
  test::FaultUpstream upstream(
      big_size, [](const test::UpstreamRequest&) { return test::FaultAction::stall_body(65536); });
  auto closed = std::make_shared<ReadGate>();
  Outcome dropped;
  auto second = client.start({.url = upstream.url(), .headers = {}, .timeout = {}},
                             {.required_status = {}, .gate = closed}, 0, dropped.receiver());
  ASSERT_TRUE(upstream.wait_for_requests(1, test::state_guard));
  second.reset();
  // Once the drop has returned, the outcome is in or never comes: never a body.
  const bool arrived = dropped.wait(0ms);
  EXPECT_TRUE(!arrived || !dropped.result->has_value()) << "a dropped fetch gave its body";
  EXPECT_TRUE(test::wait_until([&] { return upstream.abandoned_answers() == 1; }))
      << "the request was ended when the fetch was dropped";
}

TEST_F(ClientTest, StartReportsARequestThatCannotBeBuiltAtOnce) {
  Client client({.pooled = true});
  Outcome outcome;
  auto handle = client.start({.url = "not a url", .headers = {}, .timeout = {}}, {}, 0, outcome.receiver());
  EXPECT_FALSE(handle);
  ASSERT_TRUE(outcome.wait(0ms));
  ASSERT_FALSE(outcome.result->has_value());
  EXPECT_EQ(outcome.result->error().text, "builder error");
}

}  // namespace
}  // namespace velloscape::platform::http
