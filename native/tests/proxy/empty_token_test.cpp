// An authentication server that answers an empty token: the login fails, and
// no proxy request without a token (or with an empty one) is ever admitted.
#include "server_fixture.hpp"

#include "gate/login.hpp"
#include "gate/session_tokens.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/nginx_server.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

namespace velloscape::test {
namespace {

TEST(ProxyEmptyToken, ALoginThatAnswersAnEmptyTokenOpensNothing) {
  NginxServer auth(
      R"(location = /login { default_type application/json; return 200 '{"token":""}'; })");
  auto answer =
      boost::asio::co_spawn(platform::runtime::shared(),
                            gate::login_via_netbird(auth.url("/login")), boost::asio::use_future)
          .get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Authentication server did not return a valid session token.");

  StdoutCapture capture;
  const std::string upstream = "http://127.0.0.1:1/v.mp4";
  for (const std::string& query :
       {"url=" + query_encode(upstream) + "&token=", "url=" + query_encode(upstream),
        "url=" + query_encode(upstream) + "&token"}) {
    auto refused = curl({proxy_address() + "/_videoproxy?" + query});
    EXPECT_EQ(refused.head.status, 401) << query;
    EXPECT_EQ(refused.body, "Unauthorized video proxy request");
  }
  // Even an empty token added by other means admits nothing.
  gate::add_session_token("");
  EXPECT_EQ(curl({video_proxy_url(upstream, "")}).head.status, 401);
  EXPECT_TRUE(capture.proxy_lines().empty());
}

}  // namespace
}  // namespace velloscape::test
