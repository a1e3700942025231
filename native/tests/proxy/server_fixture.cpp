/*
 * Shared helpers for the proxy tests: one proxy server per test process on a loopback port chosen
 * by the system, with a session token registered once for it. Requests go out either through a
 * curl run, whose head and body files are read back and parsed, or through a raw socket that reads
 * a set number of body bytes and then waits before closing. `FaultUpstream` answers are steered by
 * `serve_then_hold` and checked afterwards by `expect_the_proxy_let_go`. Printed "[PROXY]" lines
 * are recorded while a `StdoutCapture` lives, and `VideoUpstream` serves generated files through
 * nginx, whose access log is read back to count probes and chunk requests.
 */
#include "server_fixture.hpp"

#include "gate/session_tokens.hpp"
#include "platform/ascii.hpp"
#include "platform/loopback_listener.hpp"
#include "proxy/chunk_list.hpp"
#include "proxy/server.hpp"
#include "support/test_socket.hpp"
#include "support/wait_until.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace velloscape::test {

namespace {

// Port 0 lets the system pick a free port. The socket is made non-blocking before it reaches the
// server, and a failure at either step throws.
platform::NativeSocket bind_listener() {
  auto listener = platform::listen_on_loopback(0, 1024);
  if (!listener || !platform::set_non_blocking(*listener)) throw std::runtime_error("cannot bind the proxy listener");
  return *listener;
}

int local_port(platform::NativeSocket listener) { return platform::local_port(listener).value(); }

}  // namespace

// The static lambda runs on the first call only, so every test shares this one server and its
// port.
int proxy_port() {
  static int port = [] {
    platform::NativeSocket fd = bind_listener();
    int chosen = local_port(fd);
    // A range a test holds upstream is not given up by the clock: the idle
    // time's own tests start a proxy of their own.
    proxy::start_proxy_server(fd, proxy::UpstreamLimits{.idle = std::chrono::hours(1)});
    return chosen;
  }();
  return port;
}

std::string proxy_address() { return "http://127.0.0.1:" + std::to_string(proxy_port()); }

// The random suffix keeps the token distinct per run. It is added to the gate once, and every
// later call returns the same text.
const std::string& valid_token() {
  static std::string token = [] {
    std::random_device random;
    std::string text = "proxy-test-" + std::to_string(random()) + std::to_string(random());
    gate::add_session_token(text);
    return text;
  }();
  return token;
}

// Each byte except ASCII letters, digits and "-._~" becomes "%" plus two uppercase hex digits of
// its value: a space (0x20) becomes "%20" and "/" becomes "%2F", so a whole URL fits inside one
// query value.
std::string query_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (platform::ascii::is_letter(static_cast<char>(c)) || platform::ascii::is_digit(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string video_proxy_url(const std::string& upstream_url, const std::string& token, const std::string& extra) {
  return proxy_address() + "/_videoproxy?url=" + query_encode(upstream_url) + "&token=" + query_encode(token) + extra;
}

std::vector<std::string> AnswerHead::names() const {
  std::vector<std::string> list;
  for (const auto& [name, value] : headers) list.push_back(platform::ascii::lowercase(name));
  return list;
}

// Names match without regard to case and the first match wins. An absent header and an empty one
// both give "".
std::string AnswerHead::value(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (platform::ascii::equals_ignoring_case(key, name)) return value;
  }
  return "";
}

AnswerHead parse_answer_head(const std::string& dump) {
  AnswerHead head;
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("HTTP/")) {
      head = AnswerHead{};
      auto blank = line.find(' ');
      head.status = std::stoi(line.substr(blank + 1, 3));
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      if (!value.empty() && value.front() == ' ') value.erase(0, 1);
      head.headers.emplace_back(line.substr(0, colon), value);
    }
  }
  return head;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the body bytes read. `leave_when` must become true before the socket closes, so a test
// can keep the connection open while it checks the proxy.
std::uint64_t read_then_leave(const std::string& target, std::uint64_t body_bytes,
                              const std::function<void(std::uint64_t)>& after_piece,
                              const std::function<bool()>& leave_when) {
  start_sockets();
  socket_t fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int buffer = 64 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(proxy_port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  EXPECT_TRUE(send_all(fd, request.data(), request.size()));

  std::string head;
  std::uint64_t got = 0;
  std::string piece(64 * 1024, '\0');
  // With `body_bytes` at 0 nothing is read at all. The head is taken one byte at a time, so no
  // body byte is swallowed with it and `got` counts only body bytes, each read capped so it never
  // goes past `body_bytes`.
  for (bool in_body = false; body_bytes > 0 && got < body_bytes;) {
    const std::size_t wanted =
        in_body ? std::min<std::uint64_t>(piece.size(), body_bytes - got) : 1;
    const auto n = ::recv(fd, piece.data(), static_cast<int>(wanted), 0);
    if (n <= 0) break;
    if (!in_body) {
      head.push_back(piece[0]);
      in_body = head.ends_with("\r\n\r\n");
      continue;
    }
    got += static_cast<std::uint64_t>(n);
    if (after_piece) after_piece(got);
  }
  EXPECT_TRUE(wait_until(leave_when));
  close_socket(fd);
  return got;
}

// With `served` at 2, ranges starting before `2 * PROXY_CHUNK_SIZE` are answered and every later
// one is held.
FaultAction serve_then_hold(const UpstreamRequest& request, std::uint64_t served) {
  const std::uint64_t start = request.bounds ? request.bounds->first : 0;
  return start < served * proxy::PROXY_CHUNK_SIZE ? FaultAction::serve() : FaultAction::hold();
}

// Waits until nothing is held or being answered, and expects exactly one answer left unfinished.
void expect_the_proxy_let_go(const FaultUpstream& upstream, std::uint64_t served) {
  ASSERT_TRUE(
      wait_until([&] { return upstream.held().empty() && upstream.answers_in_progress() == 0; }));
  EXPECT_EQ(upstream.abandoned_answers(), 1u);
  // The probe, the served ranges and the one that was held.
  EXPECT_EQ(upstream.requests().size(), served + 2);
}

// The head and body go to files in a temporary folder, and the caller's arguments follow the fixed
// ones.
CurlAnswer curl(const std::vector<std::string>& args) {
  TempFolder folder;
  auto head_path = folder.path() / "head";
  auto body_path = folder.path() / "body";
  std::vector<std::string> all{"curl", "-sS", "-D", head_path.string(), "-o", body_path.string()};
  all.insert(all.end(), args.begin(), args.end());
  CurlAnswer answer;
  answer.run = run_program(all);
  answer.head = parse_answer_head(read_file(head_path));
  answer.body = read_file(body_path);
  return answer;
}

StdoutCapture::StdoutCapture() = default;

// Recording stops first, then everything captured is written back to stdout.
StdoutCapture::~StdoutCapture() {
  recorder_.stop();
  // What the test printed meanwhile (failure reports included) still shows.
  std::string captured = text();
  std::fwrite(captured.data(), 1, captured.size(), stdout);
  std::fflush(stdout);
}

std::string StdoutCapture::text() const { return recorder_.text(); }

std::vector<std::string> StdoutCapture::proxy_lines() const {
  std::vector<std::string> lines;
  std::istringstream in(text());
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("[PROXY]")) lines.push_back(line);
  }
  return lines;
}

// The video is encoded with "+faststart", which puts its index ahead of the media data.
VideoUpstream::VideoUpstream() {
  auto video = files_.path() / "video.mp4";
  auto made = run_program({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=10:size=320x240:rate=25",
                           "-vf", "noise=alls=30:allf=t", "-pix_fmt", "yuv420p", "-g", "25", "-movflags", "+faststart", video.string()});
  if (made.exit_code != 0) throw std::runtime_error("ffmpeg failed: " + made.err);
  {
    std::mt19937_64 random(42);
    // A fixed seed gives the same 64 MiB every run, and since the size is a multiple of 8 every
    // byte is filled.
    std::string bytes(64 << 20, '\0');
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t value = random();
      std::memcpy(bytes.data() + i, &value, 8);
    }
    std::ofstream(files_.path() / "random.bin", std::ios::binary).write(bytes.data(),
                                                                         static_cast<std::streamsize>(bytes.size()));
  }
  std::string log = (files_.path() / "requests.log").string();
  // Each access-log line reads "method uri range status bytes", which the request counters below
  // take apart.
  nginx_ = std::make_unique<NginxServer>(
      "    root " + files_.path().string() + ";\n" +
          "    access_log " + log + " requests;\n" +
          // A probe answer whose total is unknown.
          "    location = /star.mp4 { add_header Content-Range \"bytes 0-0/*\" always; return 206 \"x\"; }\n",
      "  log_format requests '$request_method $uri $http_range $status $body_bytes_sent';\n");
}

std::vector<std::string> VideoUpstream::requests() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(files_.path() / "requests.log"));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A chunk request is a GET of `uri` with any range other than the probe's "bytes=0-0". The
// trailing space makes that exclusion match the whole range field.
std::size_t VideoUpstream::chunk_requests(const std::string& uri) const {
  std::size_t count = 0;
  for (const auto& line : requests()) {
    if (line.starts_with("GET " + uri + " bytes=") && !line.starts_with("GET " + uri + " bytes=0-0 ")) ++count;
  }
  return count;
}

// The wait may time out, so the count returned can be below `count`, and callers compare it
// themselves.
std::size_t VideoUpstream::await_chunk_requests(const std::string& uri, std::size_t count) const {
  wait_until([&] { return chunk_requests(uri) >= count; });
  return chunk_requests(uri);
}

std::size_t VideoUpstream::probe_requests(const std::string& uri) const {
  std::size_t count = 0;
  for (const auto& line : requests()) {
    if (line.starts_with("GET " + uri + " bytes=0-0 ")) ++count;
  }
  return count;
}

}  // namespace velloscape::test
