// The server over cleartext HTTP/2 (prior knowledge), driven by curl.
#include "server_test_support.hpp"
#include "support/nginx_server.hpp"
#include "support/h2_test_client.hpp"
#include "support/program_run.hpp"

#include <nghttp2/nghttp2.h>

#include <gtest/gtest.h>


namespace velloscape::test {
namespace {

class ServerHttp2 : public ServerTestBase {};

TEST_F(ServerHttp2, PrefaceSelectsHttp2OnTheSamePort) {
  auto result = run_program({"curl", "-sS", "--http2-prior-knowledge", "-D", "-", "-w",
                             "version=%{http_version}", url("/text")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("HTTP/2 200")) << result.out;
  EXPECT_NE(result.out.find("\r\nx-test: 1\r\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\r\ncontent-length: 11\r\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\r\ndate: "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("hello worldversion=2"), std::string::npos) << result.out;
}

TEST_F(ServerHttp2, LargeBodiesFlowSideBySideWithinTheWindows) {
  // 16 MiB per stream is far beyond the default windows, so each data provider
  // has to wait for window updates while the other stream goes on.
  H2TestClient client(port_);
  std::vector<H2Exchange> exchanges(3);
  exchanges[0].path = "/blocks?count=32&size=524288";
  exchanges[1].path = "/chunked?count=32&size=524288";
  exchanges[2].path = "/text";
  ASSERT_TRUE(client.run(exchanges));
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += test_block(i, 524288);
  EXPECT_EQ(exchanges[0].status, 200);
  EXPECT_TRUE(exchanges[0].body == expected);
  EXPECT_EQ(exchanges[0].header("content-length"), "16777216");
  EXPECT_TRUE(exchanges[1].body == expected);
  EXPECT_EQ(exchanges[2].body, "hello world");
  for (const auto& exchange : exchanges) EXPECT_EQ(exchange.close_code, 0u) << exchange.path;
  EXPECT_TRUE(wait_until([] { return body_counters().destroyed == 2; }));
}

TEST_F(ServerHttp2, FailedBodyResetsItsStreamAndTheConnectionGoesOn) {
  H2TestClient client(port_);
  std::vector<H2Exchange> failing(1);
  failing[0].path = "/fail?count=10&size=1000";
  ASSERT_TRUE(client.run(failing));
  EXPECT_EQ(failing[0].status, 200);
  EXPECT_EQ(failing[0].close_code, static_cast<std::uint32_t>(NGHTTP2_INTERNAL_ERROR));
  // Every block before the failure arrived first.
  EXPECT_EQ(failing[0].body, test_block(0, 1000) + test_block(1, 1000));
  std::vector<H2Exchange> next(1);
  next[0].path = "/text";
  ASSERT_TRUE(client.run(next));
  EXPECT_EQ(next[0].body, "hello world");
}

TEST_F(ServerHttp2, BodyEndingShortOfItsLengthResetsTheStream) {
  H2TestClient client(port_);
  std::vector<H2Exchange> exchanges(1);
  exchanges[0].path = "/short";
  ASSERT_TRUE(client.run(exchanges));
  EXPECT_EQ(exchanges[0].close_code, static_cast<std::uint32_t>(NGHTTP2_INTERNAL_ERROR));
  EXPECT_EQ(exchanges[0].body, test_block(0, 50));
}

TEST_F(ServerHttp2, StreamResetByTheClientDropsItsBodyAndTheConnectionGoesOn) {
  H2TestClient client(port_);
  H2Exchange stalled;
  stalled.path = "/stall";
  ASSERT_TRUE(client.run_and_cancel(stalled, 0));
  EXPECT_EQ(stalled.status, 200);
  EXPECT_EQ(stalled.close_code, static_cast<std::uint32_t>(NGHTTP2_CANCEL));
  EXPECT_TRUE(wait_until([] { return body_counters().destroyed == 1; }));
  std::vector<H2Exchange> next(1);
  next[0].path = "/text";
  ASSERT_TRUE(client.run(next));
  EXPECT_EQ(next[0].body, "hello world");
}

TEST_F(ServerHttp2, HeadNeverAsksTheBody) {
  auto result = run_program({"curl", "-sS", "--http2-prior-knowledge", "-I", url("/blocks?count=4&size=1000")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("content-length: 4000\r\n"), std::string::npos) << result.out;
  EXPECT_TRUE(wait_until([] { return body_counters().destroyed == 1; }));
  EXPECT_EQ(body_counters().asked, 0);
}

TEST_F(ServerHttp2, ClientThatGoesAwayDropsTheBody) {
  auto result = run_program({"curl", "-sS", "--http2-prior-knowledge", "--max-time", "1", url("/stall")});
  EXPECT_EQ(result.exit_code, 28) << result.err;  // timed out
  EXPECT_TRUE(wait_until([] { return body_counters().destroyed == 1; }));
}

TEST_F(ServerHttp2, UnknownPathIsAnsweredWithItsStatus) {
  auto result = run_program({"curl", "-sS", "--http2-prior-knowledge", "-o", "/dev/null", "-w", "%{http_code}",
                             url("/missing")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "404");
}

// Streams opened and reset at once (a "rapid reset" flood) start no work: a
// stream already reset is not handed to the handler. The server advertises a
// limit of 100 concurrent streams.
TEST_F(ServerHttp2, StreamsResetBeforeTheyAreServedStartNoWork) {
  H2TestClient client(port_);
  const int streams = 2000;
  std::uint32_t limit = client.open_and_reset("/stall", streams, 1.0);
  EXPECT_EQ(limit, 100u);
  // A pair split across two reads of the server may slip through; not more.
  EXPECT_LT(body_counters().handled, streams / 100) << "of " << streams << " streams reset at once";
  // The server goes on serving.
  H2TestClient next(port_);
  std::vector<H2Exchange> exchanges(1);
  exchanges[0].path = "/text";
  ASSERT_TRUE(next.run(exchanges));
  EXPECT_EQ(exchanges[0].body, "hello world");
}

}  // namespace
}  // namespace velloscape::test
