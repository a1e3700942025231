#include "gate/login.hpp"

#include "gate/session_tokens.hpp"
#include "platform/loopback_listener.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/nginx_server.hpp"
#include "support/scripted_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>

namespace velloscape::gate {
namespace {

using namespace std::chrono_literals;

platform::CommandAnswer login(const std::string& argument) {
  return boost::asio::co_spawn(platform::runtime::shared(), login_via_netbird(argument), boost::asio::use_future).get();
}

// What the page gets: the answer's JSON text, or "error: " and the error string.
std::string shown(const platform::CommandAnswer& answer) {
  return answer ? answer->dump() : "error: " + answer.error();
}

// A fixed-answer authentication server. Its access log records the request
// line and the authorization header of every request.
class LoginServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto json = [](const std::string& path, int status, const std::string& body) {
      return "location = " + path + " { default_type application/json; return " + std::to_string(status) + " '" +
             body + "'; }\n";
    };
    auto html = [](const std::string& path, int status) {
      return "location = " + path + " { default_type text/html; return " + std::to_string(status) +
             " '<html><body>No</body></html>'; }\n";
    };
    server_ = new test::NginxServer(
        "access_log access.log credentials;\n"
        "absolute_redirect off;\n" +
            json("/ok", 200, R"({"token":"tok-ok","profile":{"name":"Ann","ip":"10.0.0.2"},"expires":3600})") +
            json("/number", 200, R"({"token":5})") + json("/array", 200, R"(["tok-array"])") +
            json("/empty-token", 200, R"({"token":"","z":null})") + html("/html", 200) +
            "location = /empty { default_type application/json; return 200; }\n" +
            json("/unauthorized", 401, R"({"message":"Wrong password for Ann"})") +
            json("/unauthorized-empty", 401, R"({"message":""})") + html("/forbidden", 403) +
            json("/broken", 500, R"({"error":"database down"})") + json("/broken-number", 500, R"({"message":7})") +
            "location = /moved { return 302 /redirected; }\n" + "location = /loop { return 302 /loop; }\n" +
            json("/redirected", 200, R"({"token":"tok-redirected"})") +
            json("/credentials", 200, R"({"token":"tok-credentials"})") +
            // Nested past the reader's limit: refused as no JSON rather than read.
            json("/deep", 200, std::string(200, '[') + std::string(200, ']')) +
            json("/deep-refusal", 401, std::string(200, '[') + std::string(200, ']')) +
            // Numbers beyond double range: no JSON this reader can hold.
            json("/huge-number", 200, R"({"token":"tok-huge","n":1e400})") +
            json("/huge-number-refusal", 401, R"({"message":"no","n":-1e400})"),
        "log_format credentials '$request|$http_authorization';\n");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static test::NginxServer* server_;
};

test::NginxServer* LoginServer::server_ = nullptr;

TEST_F(LoginServer, Answers) {
  const std::string base = "http://127.0.0.1:" + std::to_string(server_->port());
  struct Case {
    std::string path;
    std::string answer;
    std::optional<std::string> registered;
  } cases[] = {
      {"/ok", R"({"expires":3600,"profile":{"ip":"10.0.0.2","name":"Ann"},"token":"tok-ok"})", "tok-ok"},
      {"/number", "error: Authentication server did not return a valid session token.", {}},
      {"/array", "error: Authentication server did not return a valid session token.", {}},
      // An empty token would admit every proxy request that carries none.
      {"/empty-token", "error: Authentication server did not return a valid session token.", {}},
      {"/html", "error: Invalid JSON response: error decoding response body for url (" + base + "/html)", {}},
      {"/empty", "error: Invalid JSON response: error decoding response body for url (" + base + "/empty)", {}},
      {"/unauthorized", "error: Wrong password for Ann", {}},
      {"/unauthorized-empty", "error: ", {}},
      {"/forbidden", "error: Verification failed", {}},
      {"/broken", "error: Access denied", {}},
      {"/broken-number", "error: Access denied", {}},
      {"/moved", R"({"token":"tok-redirected"})", "tok-redirected"},
      {"/loop", "error: Authentication server offline: error following redirect for url (" + base + "/loop)", {}},
      {"/deep", "error: Invalid JSON response: error decoding response body for url (" + base + "/deep)", {}},
      {"/deep-refusal", "error: Verification failed", {}},
      {"/huge-number", "error: Invalid JSON response: error decoding response body for url (" + base + "/huge-number)", {}},
      {"/huge-number-refusal", "error: Verification failed", {}},
      {"/ok?x=1#frag", R"({"expires":3600,"profile":{"ip":"10.0.0.2","name":"Ann"},"token":"tok-ok"})", "tok-ok"},
  };
  EXPECT_FALSE(is_session_token_valid("tok-array"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(shown(login(base + c.path)), c.answer);
    if (c.registered) {
      EXPECT_TRUE(is_session_token_valid(*c.registered));
      invalidate_token(*c.registered);
    }
  }
  EXPECT_FALSE(is_session_token_valid("tok-array"));
  EXPECT_FALSE(is_session_token_valid(""));
}

TEST_F(LoginServer, CredentialsTravelOnlyInTheAuthorizationHeader) {
  const std::string host = "127.0.0.1:" + std::to_string(server_->port());
  struct Case {
    std::string user_info;
    std::string header;  // Base64 of "user:password", percent-decoded
  } cases[] = {
      {"ann:s3cret", "Basic YW5uOnMzY3JldA=="},
      {"ann%20b:p%40ss%3Aword", "Basic YW5uIGI6cEBzczp3b3Jk"},  // "ann b:p@ss:word"
      {"alice", "Basic YWxpY2U6"},                               // "alice:" keeps its colon
      {":only-pass", "Basic Om9ubHktcGFzcw=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_info);
    auto before = server_->read_access_log().size();
    EXPECT_EQ(shown(login("http://" + c.user_info + "@" + host + "/credentials?q=1")), R"({"token":"tok-credentials"})");
    EXPECT_EQ(server_->await_access_log(before, 1), "GET /credentials?q=1 HTTP/1.1|" + c.header + "\n");
  }
  // Without user information there is no authorization header at all.
  auto before = server_->read_access_log().size();
  login("http://" + host + "/credentials");
  EXPECT_EQ(server_->await_access_log(before, 1), "GET /credentials HTTP/1.1|-\n");
}

TEST(Login, FailuresBeforeAnyAnswer) {
  const std::string unreachable = "127.0.0.1:" + std::to_string(test::free_loopback_port());
  struct Case {
    std::string argument;
    std::string answer;
  } cases[] = {
      {"", "error: Authentication server offline: builder error"},
      {"Demo", "error: Authentication server offline: builder error"},
      {" demo", "error: Authentication server offline: builder error"},
      {"demo ", "error: Authentication server offline: builder error"},
      {"ftp://example.com/login", "error: Authentication server offline: builder error for url (ftp://example.com/login)"},
      {"ftp://ann:pw@example.com/", "error: Authentication server offline: builder error for url (ftp://example.com/)"},
      {"http://" + unreachable + "/login",
       "error: Authentication server offline: error sending request for url (http://" + unreachable + "/login)"},
      {"http://ann:pw@" + unreachable + "/",
       "error: Authentication server offline: error sending request for url (http://" + unreachable + "/)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(login(c.argument)), c.answer) << c.argument;
  // A URL too long for the HTTP client fails that login alone; the text quotes
  // its first 2000 characters.
  const std::string huge = "http://" + unreachable + "/" + std::string(8'000'000, 'a');
  EXPECT_TRUE(shown(login(huge)) ==
              "error: Authentication server offline: builder error for url (" + huge.substr(0, 2000) + "\u2026)");
}

TEST(Login, Demo) {
  const std::string demo =
      R"({"profile":{"email":"demo@velloscape.invalid","ip":"127.0.0.1","name":"Demo User"},"token":"demo-session-1"})";
  invalidate_token("demo-session-1");
  EXPECT_EQ(shown(login("demo")), demo);
  EXPECT_TRUE(is_session_token_valid("demo-session-1"));
  EXPECT_EQ(shown(login("demo")), demo);
  invalidate_token("demo-session-1");  // once is enough: the second login added no copy
  EXPECT_FALSE(is_session_token_valid("demo-session-1"));
}

TEST(Login, ServerThatNeverAnswersIsGivenUpAtTheTimeLimit) {
  // Accepts connections (the kernel completes them from the backlog) and never answers.
  auto listener = platform::listen_on_loopback(0, 4);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  const std::string url = "http://127.0.0.1:" + std::to_string(platform::local_port(*listener).value()) + "/login";

  // Only the time limit ends a request that is never answered.
  EXPECT_EQ(shown(login(url)),
            "error: Authentication server offline: error sending request for url (" + url + ")");
  platform::close_socket(*listener);
}

// An answer that never ends is read up to 1 MiB and its transfer stopped
// there: not read on within the time limit, whatever its status.
TEST(Login, AnAnswerThatNeverEndsIsStoppedAfterOneMiB) {
  const std::string body_start = R"({"token":"tok-endless","message":"no","pad":")";
  struct Case {
    std::string head;
    std::string answer;  // {url}: the server's URL
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n",
       "error: Invalid JSON response: error decoding response body for url ({url})"},
      // A refusal whose body cannot be read counts as no JSON.
      {"HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n",
       "error: Verification failed"},
  };
  for (const auto& c : cases) {
    test::ScriptedServer server({{c.head + body_start, 0ms}}, true);
    const std::string url = server.url("/login");
    std::string expected = c.answer;
    if (auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, url);
    EXPECT_EQ(shown(login(url)), expected);
    // Little more than the 1 MiB it read (and what the sockets hold), not the
    // 256 MiB the server had for it.
    auto sent = server.bytes_sent_once_ended(1);
    ASSERT_TRUE(sent.has_value());
    EXPECT_LT(*sent, 32u << 20);
  }
  EXPECT_FALSE(is_session_token_valid("tok-endless"));

  // An answer of exactly 1 MiB is read whole.
  const std::string prefix = R"({"token":"tok-large","pad":")";
  const std::string body = prefix + std::string(1024 * 1024 - prefix.size() - 2, 'p') + "\"}";
  test::ScriptedServer whole({{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body, 0ms}});
  auto answer = login(whole.url("/login"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["token"], "tok-large");
  EXPECT_TRUE(is_session_token_valid("tok-large"));
  invalidate_token("tok-large");
}

}  // namespace
}  // namespace velloscape::gate
