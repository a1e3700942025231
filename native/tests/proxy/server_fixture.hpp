#pragma once
// The real proxy server of this process, a real nginx upstream with a
// generated video and a random file, and helpers to look at what curl got.

#include "support/fault_upstream.hpp"
#include "support/nginx_server.hpp"
#include "support/program_run.hpp"
#include "support/stdout_recorder.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloscape::test {

// The proxy server of this test process, started on first use on a listener
// bound the way the application binds it, with an upstream idle time of an
// hour, so that a range a test holds upstream is not given up by the clock.
int proxy_port();
std::string proxy_address();  // "http://127.0.0.1:<port>"

// A session token in the set, registered once.
const std::string& valid_token();

// Percent-encodes everything but unreserved characters.
std::string query_encode(std::string_view text);

// "/_videoproxy?url=<url>&token=<token>" on the proxy, plus `extra`.
std::string video_proxy_url(const std::string& upstream_url, const std::string& token, const std::string& extra = "");

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The status code and headers of the last answer head in curl's -D output.
struct AnswerHead {
  int status = 0;
  HeaderList headers;
  std::vector<std::string> names() const;  // lower case, in order
  std::string value(std::string_view name) const;  // "" when absent
};
AnswerHead parse_answer_head(const std::string& dump);

// Runs curl with `args` after the common ones; headers and body are kept.
struct CurlAnswer {
  ProgramResult run;
  AnswerHead head;
  std::string body;
};
CurlAnswer curl(const std::vector<std::string>& args);

std::string read_file(const std::filesystem::path& path);

// A client of one proxied answer over HTTP/1.1, like a media player: it sends
// GET `target` (path and query); unless `body_bytes` is 0 it reads the head
// and then up to `body_bytes` of the body a piece at a time, calling
// `after_piece` with the body bytes read so far after each piece (a slow
// reader pauses there); it waits until `leave_when` holds and closes the
// connection. Its receive buffer is small, so what the proxy sends follows
// what it reads. Returns the body bytes read.
std::uint64_t read_then_leave(const std::string& target, std::uint64_t body_bytes,
                              const std::function<void(std::uint64_t)>& after_piece,
                              const std::function<bool()>& leave_when);

// Standard output of the process goes to a file while the object lives.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  std::string text() const;
  // The lines that begin with "[PROXY]".
  std::vector<std::string> proxy_lines() const;

 private:
  StdoutRecorder recorder_;
};

// For an answer that its client leaves: the first `served` ranges are served,
// every later one is held, so the answer waits upstream when the client goes.
FaultAction serve_then_hold(const UpstreamRequest& request, std::uint64_t served);

// With the stream clock standing still (the window keeps one range in hand):
// once the client has gone, the proxy gives up the one range it held in hand
// (after a dropped answer's grace), and, its answer over, asks nothing more.
void expect_the_proxy_let_go(const FaultUpstream& upstream, std::uint64_t served);

// nginx serving a 10-second MP4 made by ffmpeg, noisy so that it takes a few
// MiB and a seek needs a range request ("/video.mp4"), and 64 MiB of
// random bytes ("/random.bin"), logging every request with its Range header.
class VideoUpstream {
 public:
  VideoUpstream();
  std::string url(const std::string& path) const { return nginx_->url(path); }
  const std::filesystem::path& files() const { return files_.path(); }
  std::string file(const std::string& name) const { return read_file(files_.path() / name); }
  // One line per finished request: "<method> <uri> <range> <status> <body bytes sent>".
  std::vector<std::string> requests() const;
  // The requests for `uri` with a Range other than the probe's "bytes=0-0".
  std::size_t chunk_requests(const std::string& uri) const;
  // chunk_requests(uri) once it has reached `count` (nginx logs a request when
  // it has ended), or what it is when the wait's guard runs out.
  std::size_t await_chunk_requests(const std::string& uri, std::size_t count) const;
  std::size_t probe_requests(const std::string& uri) const;

 private:
  TempFolder files_;
  std::unique_ptr<NginxServer> nginx_;
};

}  // namespace velloscape::test
