#include "platform/log/standard_output.hpp"
#include "platform/os_error.hpp"
#include "platform/path_text.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/environment.hpp"
#include "support/fault_upstream.hpp"
#include "support/nginx_server.hpp"
#include "support/scripted_server.hpp"
#include "updater/install_update.hpp"
#include "updater/progress.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace velloscape::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string hundred_bytes() {
  std::string body;
  for (int i = 0; i < 100; ++i) body += static_cast<char>('A' + i % 26);
  return body;
}

// What a download of a file that is no program ends with here: it went through
// and the launch found no desktop handler (xdg-open) on the private PATH.
const std::string kNoHandler = "Failed to spawn installer: program not found";

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root_.path() / "files");
    std::ofstream(root_.path() / "files" / "setup.zip", std::ios::binary) << hundred_bytes();
    std::ofstream(root_.path() / "files" / "empty.zip", std::ios::binary);
    nginx_ = std::make_unique<test::NginxServer>(
        "  root " + (root_.path() / "files").string() + ";\n"
        "  location /slow/ { alias " + (root_.path() / "files").string() + "/;\n"
        "    sendfile off; output_buffers 1 20; postpone_output 0; limit_rate 100; }\n"
        "  location = /moved.zip { return 302 http://localhost:$server_port/setup.zip; }\n"
        "  location = /away.zip { return 302 http://0.0.0.0:$server_port/setup.zip; }\n");
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    saved_tmpdir_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    saved_tmp_ = std::getenv("TMP") ? std::getenv("TMP") : "";
    temporary_ = folder_.path() / "tmp";
    fs::create_directory(temporary_);
    // The temporary folder: TMPDIR on Linux, TMP on Windows.
    test::set_env("TMPDIR", temporary_.string());
    test::set_env("TMP", temporary_.string());
    test::set_env("PATH", (folder_.path() / "no-programs").string());
  }
  void TearDown() override {
    test::set_env("PATH", saved_path_.c_str());
    if (saved_tmpdir_.empty()) test::unset_env("TMPDIR");
    else test::set_env("TMPDIR", saved_tmpdir_.c_str());
    if (saved_tmp_.empty()) test::unset_env("TMP");
    else test::set_env("TMP", saved_tmp_);
  }

  struct Result {
    std::string answer;
    std::vector<nlohmann::json> events;
  };

  Result download(const std::string& url, const std::string& filename, UpdateLimits limits = {}) {
    auto result = std::make_shared<Result>();
    auto mutex = std::make_shared<std::mutex>();
    EmitEvent emit = [result, mutex](std::string_view name, const nlohmann::json& payload) {
      std::lock_guard lock(*mutex);
      EXPECT_EQ(name, "update-progress");
      result->events.push_back(payload);
    };
    auto answer = boost::asio::co_spawn(platform::runtime::shared(),
                                        download_and_install_update(emit, url, filename, limits),
                                        boost::asio::use_future);
    EXPECT_EQ(answer.wait_for(60s), std::future_status::ready);
    std::lock_guard lock(*mutex);
    result->answer = answer.get().text;
    return *result;
  }

  std::vector<std::uint32_t> percents(const Result& result) {
    std::vector<std::uint32_t> values;
    for (const auto& event : result.events) {
      EXPECT_TRUE(event.is_number_unsigned()) << event.dump();
      values.push_back(event.get<std::uint32_t>());
    }
    return values;
  }

  test::TempFolder root_, folder_;
  std::unique_ptr<test::NginxServer> nginx_;
  fs::path temporary_;
  std::string saved_path_, saved_tmpdir_, saved_tmp_;
};

TEST_F(Download, ABodyInSeveralPiecesSendsOneEventPerPieceEndingAt100) {
  testing::internal::CaptureStdout();
  auto result = download(nginx_->url("/slow/setup.zip"), "setup.zip");
  platform::log::flush_standard_output();
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result.answer, kNoHandler);
  EXPECT_EQ(read_file(temporary_ / "setup.zip"), hundred_bytes());
  auto values = percents(result);
  ASSERT_GE(values.size(), 2u);
  EXPECT_EQ(values.back(), 100u);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(output, "[UPDATER] Downloading update from " + nginx_->url("/slow/setup.zip") + " to " +
                        (temporary_ / "setup.zip").string() +
                        "\n[UPDATER] Download completed. Launching installer...\n");
}

TEST_F(Download, PiecesOf29And28And43Give28And56And100) {
  std::string body = hundred_bytes();
  test::ScriptedServer server({
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" + body.substr(0, 29), 0ms},
      {body.substr(29, 28), 300ms},
      {body.substr(57), 300ms},
  });
  auto result = download(server.url("/setup.zip"), "setup.zip");
  EXPECT_EQ(result.answer, kNoHandler);
  EXPECT_EQ(percents(result), (std::vector<std::uint32_t>{28, 56, 100}));
  EXPECT_EQ(read_file(temporary_ / "setup.zip"), body);
}

TEST_F(Download, WithoutAnAnnouncedLengthNoEventIsSent) {
  test::ScriptedServer server({
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n14\r\n01234567890123456789\r\n", 0ms},
      {"5\r\nabcde\r\n0\r\n\r\n", 100ms},
  });
  auto result = download(server.url("/setup.zip"), "setup.zip");
  EXPECT_EQ(result.answer, kNoHandler);
  EXPECT_TRUE(result.events.empty());
  EXPECT_EQ(read_file(temporary_ / "setup.zip"), "01234567890123456789abcde");

  // An announced length of 0: an empty file, no event, the launch still tried.
  auto empty = download(nginx_->url("/empty.zip"), "empty.zip");
  EXPECT_EQ(empty.answer, kNoHandler);
  EXPECT_TRUE(empty.events.empty());
  EXPECT_TRUE(fs::exists(temporary_ / "empty.zip"));
  EXPECT_EQ(fs::file_size(temporary_ / "empty.zip"), 0u);
}

TEST_F(Download, AnErrorStatusCreatesNoFileAndLeavesAnOldOneAlone) {
  auto missing = download(nginx_->url("/missing.zip"), "missing.zip");
  EXPECT_EQ(missing.answer, "Update server returned error code: 404 Not Found");
  EXPECT_FALSE(fs::exists(temporary_ / "missing.zip"));

  std::ofstream(temporary_ / "kept.zip") << "old installer";
  auto kept = download(nginx_->url("/missing.zip"), "kept.zip");
  EXPECT_EQ(kept.answer, "Update server returned error code: 404 Not Found");
  EXPECT_EQ(read_file(temporary_ / "kept.zip"), "old installer");

  test::ScriptedServer odd({{"HTTP/1.1 599 Whatever\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 0ms}});
  EXPECT_EQ(download(odd.url("/x"), "odd.zip").answer, "Update server returned error code: 599 <unknown status code>");
}

TEST_F(Download, ASuccessTruncatesAnExistingFile) {
  std::ofstream(temporary_ / "setup.zip") << std::string(5000, 'x');
  auto result = download(nginx_->url("/setup.zip"), "setup.zip");
  EXPECT_EQ(result.answer, kNoHandler);
  EXPECT_EQ(read_file(temporary_ / "setup.zip"), hundred_bytes());
  EXPECT_EQ(percents(result).back(), 100u);
}

// The page's file name is UTF-8 text: the file carries that name, not its
// bytes read in another code page.
TEST_F(Download, ANonAsciiFileNameIsTheFilesName) {
  const std::string name = "Gr\u00fc\u00dfe \u65e5\u672c \U0001F3AC.zip";
  testing::internal::CaptureStdout();
  auto result = download(nginx_->url("/setup.zip"), name);
  platform::log::flush_standard_output();
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result.answer, kNoHandler);
  EXPECT_EQ(read_file(temporary_ / platform::path_from_utf8(name)), hundred_bytes());
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(temporary_)) listed.push_back(platform::path_to_utf8(entry.path().filename()));
  EXPECT_EQ(listed, std::vector<std::string>{name});
  EXPECT_NE(output.find(" to " + platform::path_to_utf8(temporary_ / platform::path_from_utf8(name)) + "\n"),
            std::string::npos) << output;
}

TEST_F(Download, ACutConnectionLeavesThePartialFile) {
  test::ScriptedServer server({
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" + hundred_bytes().substr(0, 40), 0ms},
  });
  auto result = download(server.url("/setup.zip"), "setup.zip");
  EXPECT_TRUE(result.answer.starts_with("Error during chunk download: ")) << result.answer;
  EXPECT_GT(result.answer.size(), std::string("Error during chunk download: ").size());
  EXPECT_EQ(read_file(temporary_ / "setup.zip"), hundred_bytes().substr(0, 40));
}

// A write that fails in the background is reported by the next hand-over, or by
// the flush when it was the last piece. /dev/full refuses every write.
TEST_F(Download, AFailedWriteIsReportedByTheNextPieceOrByTheFlush) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that refuses every write";
#endif
  fs::create_symlink("/dev/full", temporary_ / "full.zip");
  const std::string no_space = "No space left on device (os error 28)";
  auto one_piece = download(nginx_->url("/setup.zip"), "full.zip");
  EXPECT_EQ(one_piece.answer, "Failed to flush downloaded update file: " + no_space);
  auto pieces = download(nginx_->url("/slow/setup.zip"), "full.zip");
  EXPECT_EQ(pieces.answer, "Failed to write chunk to disk: " + no_space);
}

TEST_F(Download, FailuresBeforeTheFile) {
  int port = test::free_loopback_port();
  auto refused = download("http://127.0.0.1:" + std::to_string(port) + "/setup.zip", "setup.zip");
  EXPECT_TRUE(refused.answer.starts_with("Failed to connect to update server: ")) << refused.answer;
  EXPECT_FALSE(fs::exists(temporary_ / "setup.zip"));
  // A URL too long for the HTTP client fails that download alone.
  auto huge = download(nginx_->url("/" + std::string(8'000'000, 'a')), "setup.zip");
  EXPECT_TRUE(huge.answer.starts_with("Failed to connect to update server: builder error for url (")) << huge.answer.substr(0, 80);
  EXPECT_FALSE(fs::exists(temporary_ / "setup.zip"));

  // A folder of that name cannot be opened as a file.
  fs::create_directory(temporary_ / "taken.zip");
  auto taken = download(nginx_->url("/setup.zip"), "taken.zip");
  // A folder of that name: the system's text for it.
#ifdef _WIN32
  EXPECT_EQ(taken.answer, "Failed to create local update file: " + platform::os_error_text(5));
#else
  EXPECT_EQ(taken.answer, "Failed to create local update file: " + platform::os_error_text(21));
#endif
}

TEST_F(Download, ANameThatIsNotABareFileNameIsRefusedBeforeAnyRequest) {
  for (std::string name : {"../escaped.zip", "sub/setup.zip", "", ".."}) {
    auto result = download(nginx_->url("/setup.zip"), name);
    EXPECT_TRUE(result.answer.starts_with("Invalid update file name")) << name << ": " << result.answer;
  }
  EXPECT_FALSE(fs::exists(folder_.path() / "escaped.zip"));
  EXPECT_TRUE(fs::is_empty(temporary_));
  EXPECT_EQ(nginx_->read_access_log(), "");
}

// Refused on the parsed URL: no look-up, no request, no file. 0.0.0.0 would
// reach this machine's nginx, yet it is no loopback address.
TEST_F(Download, AnUnsafeChannelIsRefusedBeforeAnyRequest) {
  const std::string port = std::to_string(nginx_->port());
  struct Case {
    std::string url, shown;
  } cases[] = {
      {"http://updates.example.net/setup.zip", "http://updates.example.net/setup.zip"},
      {"http://0.0.0.0:" + port + "/setup.zip", "http://0.0.0.0:" + port + "/setup.zip"},
      {"http://admin:secret@0.0.0.0:" + port + "/setup.zip", "http://0.0.0.0:" + port + "/setup.zip"},
      {"ftp://127.0.0.1:" + port + "/setup.zip", "ftp://127.0.0.1:" + port + "/setup.zip"},
  };
  testing::internal::CaptureStdout();
  for (const auto& c : cases) {
    auto result = download(c.url, "setup.zip");
    EXPECT_EQ(result.answer, "Update downloads must use https: " + c.shown);
    EXPECT_TRUE(result.events.empty());
  }
  platform::log::flush_standard_output();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fs::is_empty(temporary_));
  EXPECT_EQ(nginx_->read_access_log(), "");
}

// A redirect is followed only while it stays on a safe channel: the body of an
// answer from elsewhere is never written.
TEST_F(Download, ARedirectThatLeavesTheSafeChannelIsNotTaken) {
  auto away = download(nginx_->url("/away.zip"), "away.zip");
  EXPECT_EQ(away.answer, "Update downloads must use https: http://0.0.0.0:" + std::to_string(nginx_->port()) +
                             "/setup.zip");
  EXPECT_FALSE(fs::exists(temporary_ / "away.zip"));

  auto moved = download(nginx_->url("/moved.zip"), "moved.zip");
  EXPECT_EQ(moved.answer, kNoHandler);
  EXPECT_EQ(read_file(temporary_ / "moved.zip"), hundred_bytes());
}

// A redirect is judged where curl is about to send it, before anything is
// sent: here curl reads "127.0.0.1\" as a user name and connects to 0.0.0.0,
// where another reading of the URL would take 127.0.0.1 for its host. The
// target sees a connection that carries no request.
TEST_F(Download, ARedirectIsJudgedWhereCurlSendsItAndItsTargetReceivesNothing) {
  const std::string installer =
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" + hundred_bytes();
  test::ScriptedServer target({{installer, 0ms}});
  const std::string port = target.url("").substr(target.url("").rfind(':') + 1);
  test::ScriptedServer redirect(
      {{"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1\\@0.0.0.0:" + port +
            "/x.deb\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
        0ms}});
  auto result = download(redirect.url("/setup.deb"), "setup.deb");
  EXPECT_EQ(result.answer, "Update downloads must use https: http://0.0.0.0:" + port + "/x.deb");
  EXPECT_FALSE(fs::exists(temporary_ / "setup.deb"));
  ASSERT_TRUE(target.bytes_sent_once_ended(1).has_value()) << "the target saw no connection end";
  EXPECT_EQ(target.bytes_received(), 0u);
}

// An update server that falls silent fails the download with the words for
// where it stood: before the answer's head, or in its body.
TEST_F(Download, AServerThatFallsSilentFailsTheDownload) {
  test::FaultUpstream upstream(100, [](const test::UpstreamRequest& request) {
    return request.target.ends_with("/no-head.zip") ? test::FaultAction::stall()
                                                    : test::FaultAction::stall_body(40);
  });
  const UpdateLimits limits{.idle = 1000ms};
  const std::string no_head = upstream.url("/no-head.zip");
  EXPECT_EQ(download(no_head, "no-head.zip", limits).answer,
            "Failed to connect to update server: error sending request for url (" + no_head + ")");
  EXPECT_FALSE(fs::exists(temporary_ / "no-head.zip"));

  const std::string half = upstream.url("/half.zip");
  EXPECT_EQ(download(half, "half.zip", limits).answer,
            "Error during chunk download: error decoding response body for url (" + half + ")");
  EXPECT_TRUE(read_file(temporary_ / "half.zip") == test::FaultUpstream::content(0, 39));
}

}  // namespace
}  // namespace velloscape::updater
