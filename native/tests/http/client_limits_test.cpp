// The client's limits against servers that never stop or fall silent: a body
// limit that ends the transfer, and the longest silence of a server, which a
// reader's own pauses do not use up.
#include "platform/http/client.hpp"

#include "support/await_result.hpp"
#include "support/fault_upstream.hpp"
#include "support/scripted_server.hpp"

#include <gtest/gtest.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace velloscape::platform::http {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::await_result;
using test::FaultAction;
using test::FaultUpstream;
using test::UpstreamRequest;

// Short, so a test waits about a second; long enough that a loopback server
// that is sending never looks silent on a busy machine.
constexpr auto idle = 1000ms;

Request ranged(const std::string& url, std::uint64_t first, std::uint64_t last) {
  return Request{
      .url = url,
      .headers = {{"range", "bytes=" + std::to_string(first) + "-" + std::to_string(last)}},
      .timeout = {}};
}

// Reads a streamed body to its end: the bytes, or the error that cut it.
asio::awaitable<std::expected<std::string, Error>> read_stream(
    Client& client, Request request, std::chrono::milliseconds pause_after_first = 0ms) {
  auto stream = co_await client.open(std::move(request));
  if (!stream) co_return std::unexpected(stream.error());
  std::string body;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (bool first = true;; first = false) {
    auto piece = co_await (*stream)->next_piece();
    if (!piece) co_return std::unexpected(piece.error());
    if (!*piece) co_return body;
    body += **piece;
    if (first && pause_after_first > 0ms) {
      timer.expires_after(pause_after_first);
      co_await timer.async_wait(asio::use_awaitable);
    }
  }
}

TEST(ClientBodyLimit, ABodyLongerThanTheLimitEndsTheTransferThere) {
  // The right bytes, then more for as long as anyone reads.
  FaultUpstream upstream(1 << 20, [](const UpstreamRequest& request) {
    return request.target.ends_with("/endless") ? FaultAction::endless() : FaultAction::serve();
  });
  Client client({.pooled = true});
  const std::string endless = upstream.url("/endless");

  Request fetched = ranged(endless, 0, 999);
  fetched.body_limit = 1000;
  auto fetch = await_result(client.fetch(fetched));
  ASSERT_FALSE(fetch.has_value());
  EXPECT_EQ(fetch.error().kind, ErrorKind::body);
  EXPECT_EQ(fetch.error().text, "error decoding response body for url (" + endless + ")");

  Request streamed = ranged(endless, 0, 999);
  streamed.body_limit = 1000;
  auto stream = await_result(read_stream(client, streamed));
  ASSERT_FALSE(stream.has_value());
  EXPECT_EQ(stream.error().text, "error decoding response body for url (" + endless + ")");

  // Both transfers stopped at once: nothing like the 256 MiB the upstream would
  // send each reader (what the sockets hold between them is a few MiB).
  ASSERT_TRUE(upstream.wait_until_idle());
  EXPECT_LT(upstream.body_bytes_sent(), 64u << 20);

  // A body of exactly the limit is whole.
  Request exact = ranged(upstream.url("/exact"), 5000, 5999);
  exact.body_limit = 1000;
  auto whole = await_result(client.fetch(exact));
  ASSERT_TRUE(whole.has_value()) << whole.error().text;
  EXPECT_TRUE(whole->body == FaultUpstream::content(5000, 5999));
  auto whole_stream = await_result(read_stream(client, exact));
  ASSERT_TRUE(whole_stream.has_value()) << whole_stream.error().text;
  EXPECT_TRUE(*whole_stream == FaultUpstream::content(5000, 5999));
}

TEST(ClientIdleTime, AServerSilentForTheIdleTimeFailsTheTransfer) {
  FaultUpstream upstream(1 << 20, [](const UpstreamRequest& request) {
    if (request.target.ends_with("/no-head")) return FaultAction::stall();
    return FaultAction::stall_body(1000);
  });
  Client client({.pooled = true});
  struct Case {
    std::string path;
    ErrorKind kind;
    std::string phrase;
  } cases[] = {
      {"/no-head", ErrorKind::request, "error sending request"},
      {"/half-body", ErrorKind::body, "error decoding response body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = upstream.url(c.path);
    Request request = ranged(url, 0, 99999);
    request.idle_timeout = idle;
    auto fetch = await_result(client.fetch(request));
    ASSERT_FALSE(fetch.has_value());
    EXPECT_EQ(fetch.error().kind, c.kind);
    EXPECT_EQ(fetch.error().text, c.phrase + " for url (" + url + ")");
    auto stream = await_result(read_stream(client, request));
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(stream.error().text, c.phrase + " for url (" + url + ")");
  }
  // Each silent request was given up, which ends the upstream's stall.
  EXPECT_TRUE(upstream.wait_until_idle());
}

// A reader that takes nothing for several idle times (its read gate closed, or
// its stream not asked) holds the transfer paused: the server is not silent,
// and the body arrives whole once the reader goes on.
TEST(ClientIdleTime, TheReadersOwnPausesDoNotCount) {
  constexpr std::uint64_t size = 4 << 20;
  FaultUpstream upstream(size);
  Client client({.pooled = true});

  auto gate = std::make_shared<ReadGate>();
  Request gated = ranged(upstream.url(), 0, size - 1);
  gated.idle_timeout = idle;
  std::thread opener([gate] {
    std::this_thread::sleep_for(3 * idle);
    gate->open();
  });
  auto held = await_result(client.fetch(gated, {.required_status = 206, .gate = gate}));
  opener.join();
  ASSERT_TRUE(held.has_value()) << held.error().text;
  EXPECT_TRUE(held->body == FaultUpstream::content(0, size - 1));

  Request streamed = ranged(upstream.url(), 0, size - 1);
  streamed.idle_timeout = idle;
  auto body = await_result(read_stream(client, streamed, 3 * idle));
  ASSERT_TRUE(body.has_value()) << body.error().text;
  EXPECT_TRUE(*body == FaultUpstream::content(0, size - 1));
}

// The destinations a check was asked about; a check is a plain function, so
// what it saw is kept here.
std::mutex seen_mutex;
std::vector<Destination> seen;  // guarded by seen_mutex

std::optional<std::string> refuse_refused_paths(const Destination& where) {
  std::lock_guard lock(seen_mutex);
  seen.push_back(where);
  if (where.url.ends_with("/refused")) return "refused: " + where.url;
  return std::nullopt;
}

TEST(ClientDestinationCheck, IsAskedBeforeEachRequestAndARefusalSendsNothing) {
  FaultUpstream target(1000);
  Client client({.pooled = false});
  for (const std::string path : {"/allowed", "/refused"}) {
    SCOPED_TRACE(path);
    const std::string hop = target.url(path);
    test::ScriptedServer redirect({{"HTTP/1.1 302 Found\r\nLocation: " + hop +
                                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                                    0ms}});
    {
      std::lock_guard lock(seen_mutex);
      seen.clear();
    }
    const auto requests_before = target.requests().size();
    Request request{.url = redirect.url("/start"), .headers = {}, .timeout = {}};
    request.check_destination = &refuse_refused_paths;
    auto result = await_result(client.fetch(request));

    std::lock_guard lock(seen_mutex);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].url, redirect.url("/start"));
    EXPECT_EQ(seen[0].scheme, "http");
    EXPECT_EQ(seen[0].host, "127.0.0.1");
    EXPECT_EQ(seen[0].address, "127.0.0.1");
    EXPECT_EQ(seen[1].url, hop);
    if (path == "/allowed") {
      ASSERT_TRUE(result.has_value()) << result.error().text;
      EXPECT_TRUE(result->body == FaultUpstream::content(0, 999));
      EXPECT_EQ(target.requests().size(), requests_before + 1);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind, ErrorKind::refused);
      EXPECT_EQ(result.error().text, "refused: " + hop);
      EXPECT_EQ(target.requests().size(), requests_before)
          << "the refused request reached its server";
    }
  }
}

TEST(ClientTexts, AUrlOfMoreThan2000CharactersIsShortened) {
  const std::string a2000(2000, 'a');
  struct Case {
    std::string url;
    std::string shown;
  } cases[] = {
      {"http://h/", "http://h/"},
      {a2000, a2000},
      {a2000 + "b", a2000 + "\u2026"},
      {a2000 + std::string(8'000'000, 'b'), a2000 + "\u2026"},
      // Characters, not bytes: a character of two bytes is kept whole.
      {std::string(1999, 'a') + "\u00e9", std::string(1999, 'a') + "\u00e9"},
      {std::string(1999, 'a') + "\u00e9z", std::string(1999, 'a') + "\u00e9\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(url_in_text(c.url) == c.shown) << c.url.size();
    EXPECT_TRUE(error_text(ErrorKind::request, c.url) ==
                "error sending request for url (" + c.shown + ")");
  }
}

}  // namespace
}  // namespace velloscape::platform::http
