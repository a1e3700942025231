#pragma once
// The real proxy server of this process, a real nginx upstream with a
// generated video and a random file, and helpers to look at what curl got.

#include "support/nginx_server.hpp"
#include "support/program_run.hpp"
#include "support/stdout_recorder.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloscape::test {

// The proxy server of this test process, started on first use on a listener
// bound the way the application binds it.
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
  std::size_t probe_requests(const std::string& uri) const;
  // Body bytes nginx sent for `uri`, over every request that has ended.
  std::uint64_t body_bytes_sent(const std::string& uri) const;

 private:
  TempFolder files_;
  std::unique_ptr<NginxServer> nginx_;
};

}  // namespace velloscape::test
