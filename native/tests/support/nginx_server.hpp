#pragma once
#include <filesystem>
#include <string>

namespace velloscape::test {

// A real nginx started for one test fixture, on a loopback port of its own, with
// its configuration, logs and temporary files in a private folder. Stopped when
// the object goes away.
class NginxServer {
 public:
  // `server_body` is the inside of one `server { ... }` block; the fixture adds
  // `listen 127.0.0.1:<port>;`. `root` is where `root` paths may point.
  explicit NginxServer(const std::string& server_body, const std::string& http_extra = "");
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path access_log() const { return folder_ / "access.log"; }
  // The access log's text so far (nginx writes each line when the request ends).
  std::string read_access_log() const;
  // The access log's text after its first `from` bytes, once that holds `lines`
  // whole lines: nginx writes a request's line only after the answer has left,
  // so a client can have the answer before the line is there. Gives what there
  // is after ten seconds.
  std::string await_access_log(std::size_t from, std::size_t lines) const;

 private:
  std::filesystem::path folder_;
  int port_ = 0;
  int pid_ = 0;
};

// A folder of its own below the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
int free_loopback_port();

// Blocks until a TCP connection to 127.0.0.1:port succeeds, or fails the test.
void wait_for_port(int port);

}  // namespace velloscape::test
