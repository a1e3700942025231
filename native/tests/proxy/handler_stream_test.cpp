// The "/_videoproxy" handler end to end: the real proxy server in front of a
// real nginx, with curl (HTTP/1.1 and HTTP/2) and ffprobe as clients.
#include "server_fixture.hpp"

#include "gate/session_tokens.hpp"
#include "proxy/chunk_list.hpp"
#include "test_stream_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <numeric>

namespace velloscape::test {
namespace {

using proxy::PROXY_CHUNK_SIZE;

using Names = std::vector<std::string>;
using namespace std::chrono_literals;

// 64 MiB, 67108864 bytes: the totals written out in the expected Content-Range values below depend
// on random.bin having this size.
constexpr std::uint64_t random_size = 64 << 20;

// All tests of the suite share one VideoUpstream, made before the first test and deleted after the
// last. Its probe and chunk counts are kept per path and add up across tests, so a test that
// counts requests on a shared path compares against a count taken first, or copies the file to a
// path of its own.
class ProxyHandler : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { upstream_ = new VideoUpstream(); }
  static void TearDownTestSuite() {
    delete upstream_;
    upstream_ = nullptr;
  }

  // Builds the proxy URL for a path on the shared upstream with a valid token; extra is appended
  // to the query as given, e.g. "&limitBps=0".
  static std::string proxied(const std::string& path, const std::string& extra = "") {
    return video_proxy_url(upstream_->url(path), valid_token(), extra);
  }

  static VideoUpstream* upstream_;
};
VideoUpstream* ProxyHandler::upstream_ = nullptr;

// The header names of a 206 answer. They are compared as a vector, so both their order and the
// absence of any other header are checked.
const Names answer_206 = {"content-type", "accept-ranges", "content-length", "content-range",
                          "vary",         "access-control-allow-origin", "date"};

TEST_F(ProxyHandler, RangesOfTheRandomFileOverBothProtocols) {
  const std::string random = upstream_->file("random.bin");
  struct Case {
    const char* range;  // nullptr: no Range header
    std::uint64_t start;
    std::uint64_t end;
  };
  const std::uint64_t last = random_size - 1;
  // Traced against the 67108864-byte file: an end past the file is cut to 67108863; "bytes=-500"
  // is taken as 0-500, not as the last 500 bytes; a multi-range is answered as the whole file;
  // 524287-1048576 touches one byte of chunk 0, all of chunk 1 and one byte of chunk 2.
  const Case cases[] = {
      {nullptr, 0, last},
      {"bytes=1000-1999", 1000, 1999},
      {"bytes=60000000-90000000", 60000000, last},
      {"bytes=-500", 0, 500},
      {"bytes=0-100,200-300", 0, last},
      {"bytes=524287-1048576", 524287, 1048576},
  };
  // Each case runs twice, over HTTP/1.1 and over HTTP/2 without upgrade, so the same byte
  // accounting is checked on both framings.
  for (std::string protocol : {"--http1.1", "--http2-prior-knowledge"}) {
    for (const auto& c : cases) {
      std::vector<std::string> args{protocol, proxied("/random.bin")};
      if (c.range) args.insert(args.end(), {"-H", std::string("Range: ") + c.range});
      auto answer = curl(args);
      std::string label = protocol + " " + (c.range ? c.range : "none");
      ASSERT_EQ(answer.run.exit_code, 0) << label << ": " << answer.run.err;
      EXPECT_EQ(answer.head.status, 206) << label;
      EXPECT_EQ(answer.head.names(), answer_206) << label;
      EXPECT_EQ(answer.head.value("content-type"), "video/mp4");
      EXPECT_EQ(answer.head.value("accept-ranges"), "bytes");
      EXPECT_EQ(answer.head.value("content-length"), std::to_string(c.end - c.start + 1)) << label;
      EXPECT_EQ(answer.head.value("content-range"),
                "bytes " + std::to_string(c.start) + "-" + std::to_string(c.end) + "/" + std::to_string(random_size))
          << label;
      ASSERT_EQ(answer.body.size(), c.end - c.start + 1) << label;
      // A boolean check rather than EXPECT_EQ, so a failure does not print two strings of up to 64
      // MiB.
      EXPECT_TRUE(answer.body == random.substr(c.start, c.end - c.start + 1)) << label;
    }
  }
  // One probe for all of them: the total came from the cache afterwards.
  EXPECT_EQ(upstream_->probe_requests("/random.bin"), 1u);
}

// The logged Range is the one the proxy settled on: no header becomes "bytes=0-", and the header
// with a non-ASCII byte is unreadable, so it is logged and answered as if absent. The three
// requests cause only one probe, because the length is cached after the first.
TEST_F(ProxyHandler, DiagnosticLinesAndTheCache) {
  StdoutCapture capture;
  std::string url = upstream_->url("/video.mp4");
  auto first = curl({video_proxy_url(url, valid_token())});
  auto second = curl({"-H", "Range: bytes=100-", video_proxy_url(url, valid_token())});
  auto odd = curl({"-H", "Range: bytes=5-\x80", video_proxy_url(url, valid_token())});
  ASSERT_EQ(first.head.status, 206);
  ASSERT_EQ(second.head.status, 206);
  EXPECT_EQ(first.body, upstream_->file("video.mp4"));
  EXPECT_EQ(second.body, upstream_->file("video.mp4").substr(100));
  EXPECT_EQ(odd.body, upstream_->file("video.mp4"));  // an unreadable Range counts as none
  EXPECT_EQ(capture.proxy_lines(),
            (Names{"[PROXY] Incoming range request: " + url + " (Range: bytes=0-)",
                   "[PROXY] Incoming range request: " + url + " (Range: bytes=100-)",
                   "[PROXY] Incoming range request: " + url + " (Range: bytes=0-)"}));
  EXPECT_EQ(upstream_->probe_requests("/video.mp4"), 1u);
}

// A start of 90000000 is past the last byte, 67108863: the answer is still 206, with length 0 and
// a Content-Range whose end lies below its start. The chunk count taken before shows that nothing
// was fetched.
TEST_F(ProxyHandler, StartBeyondTheEndGivesAnEmptyAnswer) {
  auto before = upstream_->chunk_requests("/random.bin");
  auto answer = curl({"-H", "Range: bytes=90000000-", proxied("/random.bin")});
  ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
  EXPECT_EQ(answer.head.status, 206);
  EXPECT_EQ(answer.head.value("content-length"), "0");
  EXPECT_EQ(answer.head.value("content-range"), "bytes 90000000-67108863/67108864");
  EXPECT_EQ(answer.body, "");
  EXPECT_EQ(upstream_->chunk_requests("/random.bin"), before);
}

// A FaultUpstream of its own, so its request list holds only this test's requests.
TEST_F(ProxyHandler, HeadAnswersTheHeadersAndFetchesNoChunk) {
  FaultUpstream upstream(random_size);
  const std::string url = video_proxy_url(upstream.url(), valid_token());
  for (std::string protocol : {"--http1.1", "--http2-prior-knowledge"}) {
    auto head = curl({protocol, "-I", "-H", "Range: bytes=1000-", url});
    ASSERT_EQ(head.run.exit_code, 0) << head.run.err;
    EXPECT_EQ(head.head.status, 206);
    EXPECT_EQ(head.head.names(), answer_206) << protocol;
    // 67108864 - 1000 = 67107864: the length HEAD reports is that of the range from byte 1000 to
    // the end.
    EXPECT_EQ(head.head.value("content-length"), std::to_string(random_size - 1000));
    EXPECT_EQ(head.head.value("content-range"), "bytes 1000-67108863/67108864");
  }
  // A chunk fetched for a HEAD would have been asked for while its answer was
  // made, before this GET began: the upstream sees the probe, then this GET's.
  auto get = curl({"-H", "Range: bytes=5-5", url});
  EXPECT_EQ(get.body, FaultUpstream::content(5, 5));
  std::vector<std::string> ranges;
  for (const auto& request : upstream.requests()) ranges.push_back(request.range);
  // Only one probe for two HEADs and a GET, since the length is cached after the first HEAD, and
  // no chunk requested between it and the GET's single range.
  EXPECT_EQ(ranges, (Names{"bytes=0-0", "bytes=5-5"}));
}

TEST_F(ProxyHandler, DroppedClientStopsTheUpstreamRequests) {
  // The stream's clock stands still: its window keeps one range in hand.
  ScopedStreamTiming timing(std::make_shared<TestStreamClock>());
  // Two ranges come; the client reads them, and leaves while the proxy waits
  // for the third. (HTTP/2: ProxyPacing.AnHttp2ClientThatCancelsStopsTheUpstreamRequests.)
  FaultUpstream upstream(
      random_size, [](const UpstreamRequest& request) { return serve_then_hold(request, 2); });
  // A bare request target rather than a full URL, as read_then_leave takes.
  const std::string target =
      "/_videoproxy?url=" + query_encode(upstream.url()) + "&token=" + valid_token();
  // Reads up to two chunks with no per-read callback, then leaves once the upstream holds exactly
  // one request, the third range.
  const auto got = read_then_leave(target, 2 * PROXY_CHUNK_SIZE, {},
                                   [&] { return upstream.held().size() == 1; });
  EXPECT_EQ(got, 2 * PROXY_CHUNK_SIZE);
  expect_the_proxy_let_go(upstream, 2);
}

// 2 MiB is four chunks of 524288 bytes; at 1048576 B/s each takes 524288000 / 1048576 = 500 ms, so
// the recorded pauses must add up to 2000 ms.
TEST_F(ProxyHandler, RateLimitPacesTheChunks) {
  // The stream's clock stands still but for the throttle's pauses, which pass
  // at once and are recorded: the pacing shows in what was paused, however
  // long the machine took.
  auto clock = std::make_shared<TestStreamClock>();
  ScopedStreamTiming timing(clock);
  // 1048576 bytes per second: 500 ms per chunk, four chunks for 2 MiB.
  auto answer = curl({"-H", "Range: bytes=0-2097151", proxied("/random.bin", "&limitBps=1048576")});
  ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
  EXPECT_TRUE(answer.body == upstream_->file("random.bin").substr(0, 2097152));
  auto pauses = clock->pauses();
  EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0ms), 2000ms);
  // "0" means no limit: the same bytes without a pause.
  answer = curl({"-H", "Range: bytes=0-2097151", proxied("/random.bin", "&limitBps=0")});
  ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
  EXPECT_TRUE(answer.body == upstream_->file("random.bin").substr(0, 2097152));
  // With limitBps=0 no pause is recorded, so the number of pauses is unchanged.
  EXPECT_EQ(clock->pauses().size(), pauses.size());
}

TEST_F(ProxyHandler, FfprobeReadsAndSeeksTheVideoThroughTheProxy) {
  StdoutCapture capture;
  std::string url = proxied("/video.mp4");
  auto frames = run_program({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                             "stream=nb_read_frames,width,height", "-of", "csv=p=0", url});
  ASSERT_EQ(frames.exit_code, 0) << frames.err;
  // The fixture video reads as 320x240 with 250 frames.
  EXPECT_EQ(frames.out, "320,240,250\n");
  // Reading from the eighth second makes ffprobe seek with a range request.
  auto seek = run_program({"ffprobe", "-v", "error", "-read_intervals", "8%+#3", "-select_streams", "v:0",
                           "-show_entries", "frame=pts_time", "-of", "csv=p=0", url});
  ASSERT_EQ(seek.exit_code, 0) << seek.err;
  // The first frame shown is near the eighth second, not at the start.
  double first = std::atof(seek.out.c_str());
  // A window around 8 rather than an exact value: the first frame shown may come somewhat before
  // the requested time.
  EXPECT_GT(first, 6.5) << seek.out;
  EXPECT_LT(first, 9.0) << seek.out;
  bool ranged = false;
  for (const auto& line : capture.proxy_lines()) {
    // Any logged Range other than "bytes=0-" shows that ffprobe sent a range request to seek.
    ranged = ranged || (line.find("(Range: bytes=0-)") == std::string::npos && line.find("(Range: bytes=") != std::string::npos);
  }
  EXPECT_TRUE(ranged);
}

TEST_F(ProxyHandler, ProbeFailuresAnswer500) {
  StdoutCapture capture;
  int closed_port = free_loopback_port();
  std::string closed = "http://127.0.0.1:" + std::to_string(closed_port) + "/v.mp4";
  struct Case {
    std::string url;
    std::string body;
    std::string line;
  };
  // An empty URL and one without a scheme fail while the request is built; a port that was just
  // found free has no listener, so sending fails; for star.mp4 the probe yields no usable length.
  // Each gives a 500 with the error text as body and two log lines.
  const Case cases[] = {
      {"", "builder error", "[PROXY] [ERROR] Failed content-length check: builder error"},
      {"no-scheme/v.mp4", "builder error", "[PROXY] [ERROR] Failed content-length check: builder error"},
      {closed, "error sending request for url (" + closed + ")",
       "[PROXY] [ERROR] Failed content-length check: error sending request for url (" + closed + ")"},
      {upstream_->url("/star.mp4"), "No length",
       "[PROXY] [ERROR] Failed to resolve video content length for " + upstream_->url("/star.mp4")},
  };
  std::vector<std::string> expected_lines;
  for (const auto& c : cases) {
    auto answer = curl({video_proxy_url(c.url, valid_token())});
    ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
    EXPECT_EQ(answer.head.status, 500) << c.url;
    EXPECT_EQ(answer.body, c.body);
    // Error answers carry no content-type, unlike the 206 answers.
    EXPECT_EQ(answer.head.names(), (Names{"vary", "access-control-allow-origin", "content-length", "date"}));
    expected_lines.push_back("[PROXY] Incoming range request: " + c.url + " (Range: bytes=0-)");
    expected_lines.push_back(c.line);
  }
  EXPECT_EQ(capture.proxy_lines(), expected_lines);
}

TEST_F(ProxyHandler, FailingChunksCutTheAnswerShort) {
  // The length is cached while the file exists; then the file goes, so every
  // chunk download fails after its three tries.
  std::filesystem::copy_file(upstream_->files() / "video.mp4", upstream_->files() / "gone.mp4");
  // The HEAD caches the length while the file exists; once it is removed, no probe is made again
  // and every chunk fails after its three tries.
  auto head = curl({"-I", proxied("/gone.mp4")});
  ASSERT_EQ(head.head.status, 206);
  std::filesystem::remove(upstream_->files() / "gone.mp4");

  auto http1 = curl({"--http1.1", proxied("/gone.mp4")});
  // The 206 head is already sent when the first chunk fails, so the answer is cut off: curl
  // reports exit 18 over HTTP/1.1 and a stream reset with INTERNAL_ERROR over HTTP/2.
  EXPECT_EQ(http1.run.exit_code, 18) << http1.run.err;  // transfer closed with bytes remaining
  EXPECT_EQ(http1.head.status, 206);
  EXPECT_EQ(http1.body, "");

  auto http2 = curl({"--http2-prior-knowledge", proxied("/gone.mp4")});
  EXPECT_EQ(http2.head.status, 206);
  EXPECT_NE(http2.run.err.find("INTERNAL_ERROR"), std::string::npos) << http2.run.err;
}

// A 404 from upstream is answered 502, with the upstream status line in the body and no
// Content-Range.
TEST_F(ProxyHandler, AnUpstreamErrorPageIsAnswered502AndNotCached) {
  // nginx's 404 page has a length of its own; it is not taken for the video's.
  StdoutCapture capture;
  const std::string url = upstream_->url("/missing.mp4");
  for (std::string protocol : {"--http1.1", "--http2-prior-knowledge"}) {
    auto answer = curl({protocol, "-H", "Range: bytes=0-0", proxied("/missing.mp4")});
    ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
    EXPECT_EQ(answer.head.status, 502) << protocol;
    EXPECT_EQ(answer.body, "Upstream answered 404 Not Found");
    EXPECT_EQ(answer.head.value("content-range"), "");
  }
  // Each request probed again: nothing was cached.
  EXPECT_EQ(upstream_->probe_requests("/missing.mp4"), 2u);
  EXPECT_EQ(upstream_->chunk_requests("/missing.mp4"), 0u);
  const std::vector<std::string> expected{
      "[PROXY] Incoming range request: " + url + " (Range: bytes=0-0)",
      "[PROXY] [ERROR] Upstream answered 404 Not Found for " + url,
  };
  auto lines = capture.proxy_lines();
  // Four lines: the same pair of lines for each protocol.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), expected);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
}

TEST_F(ProxyHandler, ARangeAskedAgainSoonIsNotFetchedAgainButAnotherUrlIs) {
  // A copy under a new path, so its chunk counts start at zero in the shared upstream.
  std::filesystem::copy_file(upstream_->files() / "video.mp4", upstream_->files() / "again.mp4");
  const std::string video = upstream_->file("again.mp4");
  const std::uint64_t first = 1000;
  const std::uint64_t last = std::min<std::uint64_t>(video.size() - 1, 600000);
  const std::string range = "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last);
  // If the video is longer than 600000 bytes: (600000 - 1000) / 524288 = 1, plus 1 gives 2, chunks
  // 0 and 1.
  const std::size_t fetched = (last - first) / proxy::PROXY_CHUNK_SIZE + 1;
  for (std::string protocol : {"--http1.1", "--http2-prior-knowledge"}) {
    auto answer = curl({protocol, "-H", range, proxied("/again.mp4")});
    ASSERT_EQ(answer.run.exit_code, 0) << answer.run.err;
    EXPECT_TRUE(answer.body == video.substr(first, last - first + 1)) << protocol;
  }
  // Two answers, but only one set of chunk fetches: the second came from what the first fetched.
  EXPECT_EQ(upstream_->await_chunk_requests("/again.mp4", fetched), fetched)
      << "the second answer came from what the first fetched";

  // The same file under another URL (nginx ignores the query) is fetched anew.
  auto other = curl({"-H", range, proxied("/again.mp4?copy")});
  ASSERT_EQ(other.run.exit_code, 0) << other.run.err;
  EXPECT_TRUE(other.body == video.substr(first, last - first + 1));
  EXPECT_EQ(upstream_->await_chunk_requests("/again.mp4", 2 * fetched), 2 * fetched);
}

// The token is checked on every request: accepted while registered, refused with 401 once it is
// invalidated.
TEST_F(ProxyHandler, WithdrawnTokenIsRefusedAfterwards) {
  gate::add_session_token("short-lived");
  std::string url = video_proxy_url(upstream_->url("/video.mp4"), "short-lived", "");
  EXPECT_EQ(curl({"-H", "Range: bytes=0-9", url}).head.status, 206);
  gate::invalidate_token("short-lived");
  EXPECT_EQ(curl({"-H", "Range: bytes=0-9", url}).head.status, 401);
}

}  // namespace
}  // namespace velloscape::test
