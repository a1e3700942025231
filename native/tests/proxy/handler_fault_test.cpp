// The handler against an upstream that misbehaves on purpose: odd probe
// answers, a chunk that keeps failing, a probe that never answers.
#include "server_fixture.hpp"

#include "support/fault_upstream.hpp"
#include "support/wait_until.hpp"

#include <gtest/gtest.h>

namespace velloscape::test {
namespace {

bool is_probe(const UpstreamRequest& request) { return request.range == "bytes=0-0"; }

std::string proxied(const FaultUpstream& upstream, const std::string& extra = "") {
  return video_proxy_url(upstream.url(), valid_token(), extra);
}

// The captured "[PROXY]" lines that name this upstream: lines of other requests
// (an earlier case's downloads ending in the same process) are not this one's.
std::vector<std::string> lines_about(const StdoutCapture& capture, const FaultUpstream& upstream) {
  std::vector<std::string> lines;
  for (auto& line : capture.proxy_lines()) {
    if (line.find(upstream.url()) != std::string::npos) lines.push_back(std::move(line));
  }
  return lines;
}

TEST(ProxyHandlerFaults, ProbeAnsweredWholeGivesTheTotalFromContentLength) {
  FaultUpstream upstream(5000, [](const UpstreamRequest& request) {
    return is_probe(request) ? FaultAction::answer_status(200) : FaultAction::serve();
  });
  auto answer = curl({proxied(upstream)});
  ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
  EXPECT_EQ(answer.head.status, 206);
  EXPECT_EQ(answer.head.value("content-range"), "bytes 0-4999/5000");
  EXPECT_EQ(answer.body, FaultUpstream::content(0, 4999));
}

TEST(ProxyHandlerFaults, TotalOfOneByte) {
  FaultUpstream upstream(1);
  auto answer = curl({proxied(upstream)});
  ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
  EXPECT_EQ(answer.head.value("content-length"), "1");
  EXPECT_EQ(answer.head.value("content-range"), "bytes 0-0/1");
  EXPECT_EQ(answer.body, FaultUpstream::content(0, 0));
  // The probe and the one chunk, both for byte 0.
  EXPECT_EQ(upstream.requests().size(), 2u);
}

TEST(ProxyHandlerFaults, ProbeWithAZeroLengthGivesNoLength) {
  // A 204 with "Content-Length: 0": a total of 0 is no total. (An error status
  // is answered before any length is read: AnUpstreamErrorPageIsAnswered502AndNotCached.)
  FaultUpstream upstream(100000, [](const UpstreamRequest&) { return FaultAction::answer_status(204); });
  StdoutCapture capture;
  auto answer = curl({proxied(upstream)});
  EXPECT_EQ(answer.head.status, 500);
  EXPECT_EQ(answer.body, "No length");
  EXPECT_EQ(lines_about(capture, upstream),
            (std::vector<std::string>{"[PROXY] Incoming range request: " + upstream.url() + " (Range: bytes=0-)",
                                      "[PROXY] [ERROR] Failed to resolve video content length for " + upstream.url()}));
}

TEST(ProxyHandlerFaults, AnUpstreamThatDoesNotSpeakHttpFailsTheSending) {
  FaultUpstream upstream(100000, [](const UpstreamRequest&) { return FaultAction::not_http(); });
  StdoutCapture capture;
  auto answer = curl({proxied(upstream)});
  const std::string failure = "error sending request for url (" + upstream.url() + ")";
  EXPECT_EQ(answer.head.status, 500);
  EXPECT_EQ(answer.body, failure);
  EXPECT_EQ(lines_about(capture, upstream),
            (std::vector<std::string>{"[PROXY] Incoming range request: " + upstream.url() + " (Range: bytes=0-)",
                                      "[PROXY] [ERROR] Failed content-length check: " + failure}));
}

TEST(ProxyHandlerFaults, ChunkThatKeepsFailingCutsTheAnswerAfterTheEarlierBytes) {
  constexpr std::uint64_t size = 3 << 20;  // six chunks
  // The third chunk resets after 1000 bytes on every try.
  FaultUpstream upstream(size, [](const UpstreamRequest& request) {
    if (request.bounds && request.bounds->first == 2 * 524288) return FaultAction::reset_after(1000);
    return FaultAction::serve();
  });
  StdoutCapture capture;
  auto http1 = curl({"--http1.1", proxied(upstream)});
  EXPECT_EQ(http1.run.exit_code, 18) << http1.run.err;
  EXPECT_EQ(http1.head.value("content-length"), std::to_string(size));
  // Exactly the two chunks before the failed one arrived.
  EXPECT_TRUE(http1.body == FaultUpstream::content(0, 2 * 524288 - 1)) << http1.body.size();

  auto http2 = curl({"--http2-prior-knowledge", proxied(upstream)});
  EXPECT_NE(http2.run.err.find("INTERNAL_ERROR"), std::string::npos) << http2.run.err;
  EXPECT_TRUE(http2.body == FaultUpstream::content(0, 2 * 524288 - 1)) << http2.body.size();

  std::size_t errors = 0;
  for (const auto& line : capture.proxy_lines()) {
    errors += line == "[PROXY] [ERROR] Failed to download complete chunk 1048576-1572863 after 3 retries";
  }
  EXPECT_EQ(errors, 2u);
}

TEST(ProxyHandlerFaults, ClientLeavingDuringTheProbeAbandonsIt) {
  FaultUpstream upstream(5000, [](const UpstreamRequest&) { return FaultAction::hold(); });
  // The client leaves while the probe waits upstream.
  const std::string target =
      "/_videoproxy?url=" + query_encode(upstream.url()) + "&token=" + valid_token();
  read_then_leave(target, 0, {}, [&] { return upstream.held().size() == 1; });
  // The probe's transfer is given up with the request that waited for it.
  ASSERT_TRUE(wait_until([&] { return upstream.answers_in_progress() == 0; }));
  EXPECT_EQ(upstream.abandoned_answers(), 1u);
  EXPECT_EQ(upstream.requests().size(), 1u);
}

}  // namespace
}  // namespace velloscape::test
