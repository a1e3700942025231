#include "gate/netbird_status.hpp"

#include "platform/runtime/runtime.hpp"
#include "support/environment.hpp"
#include "support/nginx_server.hpp"
#include "support/wait_until.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace velloscape::gate {
namespace {

using namespace std::chrono_literals;
using velloscape::test::TempFolder;

// Stand-in `netbird` tools on a private PATH. Each run of the tool appends a
// line to `runs`, so a test sees whether the fall-back ran.
class NetbirdStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    std::filesystem::create_directory(folder_.path() / "bin");
    test::set_env("PATH", ((folder_.path() / "bin").string() + ":/usr/bin:/bin").c_str());
  }
  void TearDown() override { test::set_env("PATH", saved_path_.c_str()); }

  void install_tool(const std::string& body) {
    auto tool = folder_.path() / "bin" / "netbird";
    std::ofstream(tool) << "#!/bin/sh\n"
                        << "echo \"$*\" >> '" << runs_file().string() << "'\n"
                        << "first='" << (folder_.path() / "first-ran").string() << "'\n"
                        << "pidfile='" << pid_file().string() << "'\n"
                        << body;
    ::chmod(tool.c_str(), 0755);
  }

  std::filesystem::path runs_file() const { return folder_.path() / "runs"; }
  std::filesystem::path pid_file() const { return folder_.path() / "pid"; }
  int runs() const {
    std::ifstream in(runs_file());
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }

  static platform::CommandAnswer check() {
    return boost::asio::co_spawn(platform::runtime::shared(), check_netbird_status(), boost::asio::use_future).get();
  }

  TempFolder folder_;
  std::string saved_path_;
};

// What the page gets: the document's JSON text, or "error: " and the error string.
std::string shown(const platform::CommandAnswer& answer) {
  return answer ? answer->dump() : "error: " + answer.error();
}

TEST_F(NetbirdStatus, AnswersOfTheTool) {
  struct Case {
    std::string tool;
    std::string answer;
  } cases[] = {
      {R"(printf '{"peers":{"total":2,"connected":1},"daemonVersion":"0.30.1","fqdn":"x"}')",
       R"({"daemonVersion":"0.30.1","fqdn":"x","peers":{"connected":1,"total":2}})"},
      {R"(printf '\n\n  {"ok":true}\n\n')", R"({"ok":true})"},
      {R"(printf '\n\n  daemon is not running\n\n' >&2; exit 1)",
       "error: NetBird daemon status error: daemon is not running"},
      {R"(printf '{"ok":true}'; exit 3)", "error: NetBird daemon status error: "},
      {R"(printf ' \tbad \377\300 bytes\n' >&2; exit 1)",
       "error: NetBird daemon status error: bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
      {"exit 0",
       "error: Failed to parse NetBird output: syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal at line 1 column 0"},
      {R"(printf '{"a":1}\n{"b":2}\n')",
       "error: Failed to parse NetBird output: syntax error while parsing value - unexpected '{'; "
       "expected end of input at line 2 column 1"},
      {R"(printf '{"a":\n  tru}')",
       "error: Failed to parse NetBird output: syntax error while parsing value - invalid literal; "
       "last read: '\"a\":<U+000A>  tru}' at line 2 column 6"},
      // A number beyond double range, and a byte-order mark, are faults of the output.
      {R"(printf '{"peers":{"total":1e400}}')", "error: Failed to parse NetBird output: number out of range at line 1 column 23"},
      {R"(printf '\357\273\277{"ok":true}')",
       "error: Failed to parse NetBird output: syntax error while parsing value - unexpected byte-order mark; "
       "expected '[', '{', or a literal at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    std::filesystem::remove(runs_file());
    install_tool(c.tool + "\n");
    EXPECT_EQ(shown(check()), c.answer);
    EXPECT_EQ(runs(), 1);  // the tool answered: no fall-back
  }
}

TEST_F(NetbirdStatus, NoToolAtAll) {
  EXPECT_EQ(shown(check()), "error: NetBird CLI is not running or unreachable: program not found");
}

TEST_F(NetbirdStatus, ToolThatCannotBeStarted) {
  // Present but not executable: the start fails with the system's words, and the
  // interpreter cannot run it either.
  install_tool("printf '{}'\n");
  ::chmod((folder_.path() / "bin" / "netbird").c_str(), 0644);
  EXPECT_EQ(shown(check()), "error: NetBird CLI is not running or unreachable: Permission denied (os error 13)");
}

bool process_alive(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

TEST_F(NetbirdStatus, FirstRunPastTheDeadline) {
  struct Case {
    std::string fallback;  // what the tool does when run the second time
    std::string answer;
  } cases[] = {
      {"exit 1", "error: Netbird status check timed out after 2 seconds."},
      {R"(printf '{"from":"fallback"}')", R"({"from":"fallback"})"},
      {"printf 'not json'", "error: Netbird status check timed out after 2 seconds."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fallback);
    std::filesystem::remove(runs_file());
    std::filesystem::remove(folder_.path() / "first-ran");
    install_tool("if [ -e \"$first\" ]; then " + c.fallback + "; exit; fi\n"
                 "touch \"$first\"; echo $$ > \"$pidfile\"\n"
                 "sleep 5\nprintf '{\"from\":\"first\"}'\n");
    // The first run would answer after 5 s: only the time limit turns to the fall-back.
    auto answer = check();
    EXPECT_EQ(shown(answer), c.answer);
    EXPECT_EQ(runs(), 2);

    // The first run was ended rather than left to finish.
    long pid = 0;
    std::ifstream(pid_file()) >> pid;
    EXPECT_TRUE(test::wait_until([&] { return !process_alive(pid); }));
  }
}

}  // namespace
}  // namespace velloscape::gate
