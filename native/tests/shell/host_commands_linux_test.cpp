/*
 * Tests open_browser_url on Linux by putting a shell-script xdg-open first on PATH. The script
 * writes its argument count and first argument into files of a temporary folder. The first test
 * passes a URL full of shell metacharacters, checks that it arrives whole and alone with nothing
 * run by a shell, then checks that the launched child gets reaped. The second test checks the
 * error texts for an embedded NUL and for a missing program.
 */
#include "shell/cpu_load.hpp"
#include "shell/host_commands.hpp"
#include "support/environment.hpp"
#include "support/nginx_server.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

namespace velloscape::shell {
namespace {

namespace fs = std::filesystem;

// A stand-in xdg-open on a private PATH that records what it was given.
class OpenBrowserUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    // getenv may return null; that case is saved as empty so TearDown has a value to restore.
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directory(folder_.path() / "bin");
    auto script = folder_.path() / "bin" / "xdg-open";
    // The URL is written to url.part and then renamed to url, so read_when_written, which polls
    // for url to exist, never reads a half-written file; count is written before the rename, so it
    // is complete once url exists.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s' \"$#\" > '" << (folder_.path() / "count").string() << "'\n"
                          << "printf '%s' \"$1\" > '" << (folder_.path() / "url.part").string() << "'\n"
                          << "mv '" << (folder_.path() / "url.part").string() << "' '"
                          << (folder_.path() / "url").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    // /usr/bin and /bin stay on PATH so that the script's mv can be found.
    test::set_env("PATH", ((folder_.path() / "bin").string() + ":/usr/bin:/bin").c_str());
  }
  void TearDown() override { test::set_env("PATH", saved_path_.c_str()); }

  std::string read_when_written(const std::string& name) {
    auto path = folder_.path() / name;
    // Up to 500 polls of 20 ms, about ten seconds, then reads whatever is there, which is empty if
    // the file never appeared.
    for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test::TempFolder folder_;
  std::string saved_path_;
};

TEST_F(OpenBrowserUrl, TheUrlArrivesAsOneUntouchedArgument) {
  const std::string url = "https://example.test/a b?x=1&y=2|z \"q\" 'r' %PATH% $(id) `id` ; > out";
  auto answer = open_browser_url(url);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(read_when_written("url"), url);
  EXPECT_EQ(read_when_written("count"), "1");
  // A file named out would mean that the "> out" in the URL had run as a redirection.
  EXPECT_FALSE(fs::exists(folder_.path() / "out"));

  // The handler is not waited for, but it is reaped once it ends: no zombie stays.
  auto zombies = [] {
    int count = 0;
    auto snapshot = platform::sysinfo::SystemInfo::full_snapshot();
    for (const auto& process : snapshot.processes())
      count += process.parent_pid == ::getpid() && process.state == 'Z';
    return count;
  };
  // Up to 250 polls of 20 ms, about five seconds, for the handler to be reaped.
  for (int i = 0; i < 250 && zombies() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(zombies(), 0);
}

TEST_F(OpenBrowserUrl, StartErrorsAreAnsweredWithTheirTexts) {
  // The explicit length of 11 keeps the embedded NUL, which would otherwise end the C string
  // literal early.
  auto nul = open_browser_url(std::string("https://a\0b", 11));
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error(), "nul byte found in provided data");

  // PATH now names only the temporary folder, whose xdg-open sits in bin, not in the folder
  // itself.
  test::set_env("PATH", folder_.path().string().c_str());  // no xdg-open here
  auto missing = open_browser_url("https://example.test/");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "program not found");
}

}  // namespace
}  // namespace velloscape::shell
