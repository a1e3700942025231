// The route table and the cross-origin layer of the real proxy server, over
// HTTP/1.1 and HTTP/2, as curl sees them.
#include "server_fixture.hpp"

#include "platform/loopback_listener.hpp"
#include "proxy/proxy_port.hpp"
#include "proxy/server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

namespace velloscape::test {
namespace {

using Names = std::vector<std::string>;

// Headers that no answer in these tests may carry; value() gives "" for a missing header, so an
// empty value counts as the header being absent.
const Names never = {"access-control-expose-headers", "access-control-max-age",
                     "access-control-allow-credentials", "access-control-allow-private-network"};

// Streams each name on failure, so a report says which forbidden header turned up.
void expect_no_forbidden_headers(const AnswerHead& head) {
  for (const auto& name : never) EXPECT_EQ(head.value(name), "") << name;
}

// Both protocols answer alike; HTTP/2 names are lower case anyway.
const std::vector<std::vector<std::string>> protocols = {{"--http1.1"}, {"--http2-prior-knowledge"}};

// Every path answers OPTIONS with 200 and the cross-origin headers, whether or not the request
// looks like a preflight; only the route itself adds Allow.
TEST(ProxyRoutes, PreflightOnTheRouteAndElsewhere) {
  for (const auto& protocol : protocols) {
    for (std::string path : {"/_videoproxy", "/_videoproxy?url=x", "/", "/_videoproxy/", "/other"}) {
      // The route is the exact path, query aside: "/_videoproxy?url=x" is on it, "/_videoproxy/"
      // is not, while both start with "/_videoproxy".
      bool on_route = path.starts_with("/_videoproxy") && !path.starts_with("/_videoproxy/");
      // With and without the headers of a cross-origin preflight.
      for (bool cross_origin : {false, true}) {
        std::vector<std::string> args = protocol;
        args.insert(args.end(), {"-X", "OPTIONS", proxy_address() + path});
        // The expected head below is the same for both values of cross_origin, so the answer must
        // not depend on the preflight headers.
        if (cross_origin) {
          args.insert(args.end(), {"-H", "Origin: http://example.test", "-H", "Access-Control-Request-Method: GET",
                                   "-H", "Access-Control-Request-Private-Network: true"});
        }
        auto answer = curl(args);
        ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
        EXPECT_EQ(answer.head.status, 200) << path;
        // names() keeps the order of the head, so this also fixes the order in which the server
        // writes the headers, with date last.
        Names expected = {"vary", "access-control-allow-origin", "access-control-allow-methods",
                          "access-control-allow-headers"};
        if (on_route) expected.push_back("allow");
        expected.insert(expected.end(), {"content-length", "date"});
        EXPECT_EQ(answer.head.names(), expected) << path << " " << protocol[0];
        EXPECT_EQ(answer.head.value("vary"), "origin, access-control-request-method, access-control-request-headers");
        EXPECT_EQ(answer.head.value("access-control-allow-origin"), "*");
        EXPECT_EQ(answer.head.value("access-control-allow-methods"), "*");
        EXPECT_EQ(answer.head.value("access-control-allow-headers"), "*");
        if (on_route) {
          EXPECT_EQ(answer.head.value("allow"), "GET,HEAD");
        }
        EXPECT_EQ(answer.head.value("content-length"), "0");
        EXPECT_EQ(answer.body, "");
        expect_no_forbidden_headers(answer.head);
      }
    }
  }
}

// Every method but GET, HEAD and OPTIONS on the route is 405 with Allow, including the nonstandard
// "BREW"; unlike the preflight, the head has no allow-methods or allow-headers.
TEST(ProxyRoutes, OtherMethodsOnTheRouteAre405) {
  for (const auto& protocol : protocols) {
    for (std::string method : {"POST", "PUT", "DELETE", "PATCH", "TRACE", "BREW"}) {
      std::vector<std::string> args = protocol;
      args.insert(args.end(), {"-X", method, "-H", "Origin: http://example.test",
                               video_proxy_url("http://127.0.0.1:1/v.mp4", valid_token())});
      auto answer = curl(args);
      ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
      EXPECT_EQ(answer.head.status, 405) << method;
      EXPECT_EQ(answer.head.names(),
                (Names{"vary", "access-control-allow-origin", "allow", "content-length", "date"}))
          << method << " " << protocol[0];
      EXPECT_EQ(answer.head.value("allow"), "GET,HEAD");
      EXPECT_EQ(answer.head.value("content-length"), "0");
      EXPECT_EQ(answer.head.value("access-control-allow-origin"), "*");
      EXPECT_EQ(answer.body, "");
      expect_no_forbidden_headers(answer.head);
    }
  }
}

// Path matching is exact and case-sensitive: "/_VIDEOPROXY" and "/_videoproxy.mp4" are 404 like
// "/", for GET, POST and HEAD alike.
TEST(ProxyRoutes, OtherPathsAre404) {
  for (const auto& protocol : protocols) {
    for (std::string path : {"/", "/_videoproxy/", "/_VIDEOPROXY", "/_videoproxy.mp4", "/sw.js"}) {
      for (std::string method : {"GET", "POST", "HEAD"}) {
        std::vector<std::string> args = protocol;
        args.insert(args.end(), {"-X", method, proxy_address() + path});
        // -I goes at the front, before the protocol flag, so curl only fetches the head.
        if (method == "HEAD") args.insert(args.begin(), "-I");
        auto answer = curl(args);
        ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
        EXPECT_EQ(answer.head.status, 404) << method << " " << path;
        EXPECT_EQ(answer.head.names(), (Names{"vary", "access-control-allow-origin", "content-length", "date"}))
            << method << " " << path << " " << protocol[0];
        EXPECT_EQ(answer.head.value("content-length"), "0");
        // With -I curl writes the head where the body would go.
        if (method != "HEAD") {
          EXPECT_EQ(answer.body, "");
        }
      }
    }
  }
}

// A query that fails to parse is 400 with a plain-text reason, even when a token is present or
// valid: "URL" does not fill "url", a repeated field is refused, and limitBps must be an unsigned
// integer no greater than 18446744073709551615.
TEST(ProxyRoutes, UnreadableQueryIs400BeforeTheTokenIsTested) {
  StdoutCapture capture;
  struct Case {
    std::string query;
    std::string error;
  };
  const Case cases[] = {
      {"token=nobody", "missing field `url`"},
      {"URL=http://a/&token=" + valid_token(), "missing field `url`"},
      {"url=a&url=b", "duplicate field `url`"},
      {"url=a&limitBps=", "cannot parse integer from empty string"},
      {"url=a&limitBps=1.5", "invalid digit found in string"},
      {"url=a&limitBps=18446744073709551616", "number too large to fit in target type"},
  };
  for (const auto& protocol : protocols) {
    for (const auto& c : cases) {
      std::vector<std::string> args = protocol;
      args.push_back(proxy_address() + "/_videoproxy?" + c.query);
      auto answer = curl(args);
      ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
      EXPECT_EQ(answer.head.status, 400) << c.query;
      // The reason comes after a fixed prefix; content-length below must equal the size of the
      // whole body.
      EXPECT_EQ(answer.body, "Failed to deserialize query string: " + c.error);
      EXPECT_EQ(answer.head.names(),
                (Names{"content-type", "vary", "access-control-allow-origin", "content-length", "date"}))
          << c.query;
      EXPECT_EQ(answer.head.value("content-type"), "text/plain; charset=utf-8");
      EXPECT_EQ(answer.head.value("content-length"), std::to_string(answer.body.size()));
    }
  }
  // No "[PROXY]" line is printed for any of these requests.
  EXPECT_TRUE(capture.proxy_lines().empty());
}

// The token must match exactly: surrounding spaces are not trimmed, so a valid token with a space
// before or after it is refused like an unknown one.
TEST(ProxyRoutes, UnknownTokenIs401WithoutAnyUpstreamRequest) {
  StdoutCapture capture;
  for (const auto& protocol : protocols) {
    for (const std::string& token : std::vector<std::string>{"", "nobody", valid_token() + " ", " " + valid_token()}) {
      std::vector<std::string> args = protocol;
      args.push_back(video_proxy_url("http://127.0.0.1:1/v.mp4", token));
      auto answer = curl(args);
      ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
      EXPECT_EQ(answer.head.status, 401) << token;
      EXPECT_EQ(answer.body, "Unauthorized video proxy request");
      EXPECT_EQ(answer.head.names(), (Names{"vary", "access-control-allow-origin", "content-length", "date"}));
      // 32 is the length of "Unauthorized video proxy request".
      EXPECT_EQ(answer.head.value("content-length"), "32");
    }
    // No token at all tests the empty text, which no login has added.
    std::vector<std::string> args = protocol;
    // The url is percent-encoded by hand here, and the query has no token field at all.
    args.push_back(proxy_address() + "/_videoproxy?url=http%3A%2F%2F127.0.0.1%3A1%2Fv.mp4");
    EXPECT_EQ(curl(args).head.status, 401);
  }
  // The 401 comes before the diagnostic line and the probe (port 1 would fail).
  EXPECT_TRUE(capture.proxy_lines().empty());
}

// A connection the kernel has completed and queued before the server starts accepting must still
// be accepted and answered.
TEST(ProxyRoutes, RequestsWaitingInTheBacklogAreAnswered) {
  // Port 0 takes any free port, read back below; 128 is the backlog.
  auto listener = platform::listen_on_loopback(0, 128);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  ASSERT_TRUE(platform::set_non_blocking(*listener));
  std::uint16_t port = platform::local_port(*listener).value();

  // The client connects and sends before the server task exists.
  boost::asio::io_context context;
  boost::asio::ip::tcp::socket client(context);
  client.connect({boost::asio::ip::address_v4::loopback(), port});
  std::string request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  boost::asio::write(client, boost::asio::buffer(request));

  proxy::start_proxy_server(*listener);
  // get_proxy_port is expected to hand back the given port as a JSON number.
  EXPECT_EQ(proxy::get_proxy_port(proxy::ProxyPort{port}), nlohmann::json(port));

  // The answer ends with the connection (Connection: close).
  std::string answer;
  // The read runs until the server closes the connection; the end of stream is reported through
  // error instead of being thrown.
  boost::system::error_code error;
  boost::asio::read(client, boost::asio::dynamic_buffer(answer), error);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 Not Found\r\n")) << answer;
}

}  // namespace
}  // namespace velloscape::test
