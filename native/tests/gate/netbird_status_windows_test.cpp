// The NetBird check on Windows under Wine: the tool found directly, through the
// command interpreter's own search only (a batch file), or not at all, and the
// two-second limit. The stand-in tool is test_helper.exe copied as netbird.exe.
#include "gate/netbird_status.hpp"

#include "platform/runtime/runtime.hpp"
#include "support/environment.hpp"
#include "support/helper_program_windows.hpp"
#include "support/nginx_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace velloscape::gate {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class NetbirdStatusWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    fs::create_directory(bin());
    // The system folders stay reachable: the command interpreter lives there.
    test::set_env("PATH", bin().string() + ";C:\\windows\\system32;C:\\windows");
  }
  void TearDown() override {
    test::set_env("PATH", saved_path_);
    for (const char* name : {"VELLOSCAPE_NETBIRD_OUT", "VELLOSCAPE_NETBIRD_ERR", "VELLOSCAPE_NETBIRD_CODE",
                             "VELLOSCAPE_NETBIRD_SLEEP"}) {
      test::unset_env(name);
    }
  }

  fs::path bin() const { return folder_.path() / "bin"; }
  void install_tool(const std::string& out, const std::string& err = "", int code = 0, int sleep = 0) {
    fs::copy_file(fs::path(test::helper_program()), bin() / "netbird.exe", fs::copy_options::overwrite_existing);
    test::set_env("VELLOSCAPE_NETBIRD_OUT", out);
    test::set_env("VELLOSCAPE_NETBIRD_ERR", err);
    test::set_env("VELLOSCAPE_NETBIRD_CODE", std::to_string(code));
    if (sleep) test::set_env("VELLOSCAPE_NETBIRD_SLEEP", std::to_string(sleep));
  }

  static std::string shown(const platform::CommandAnswer& answer) {
    return answer ? answer->dump() : "error: " + answer.error();
  }
  static std::string check() {
    return shown(boost::asio::co_spawn(platform::runtime::shared(), check_netbird_status(), boost::asio::use_future).get());
  }

  test::TempFolder folder_;
  std::string saved_path_;
};

TEST_F(NetbirdStatusWindows, AnswersOfTheToolFoundDirectly) {
  install_tool(R"({"peers":{"total":2},"daemonVersion":"0.30.1"})");
  EXPECT_EQ(check(), R"({"daemonVersion":"0.30.1","peers":{"total":2}})");
  install_tool("", "\r\n  daemon is not running\r\n", 1);
  EXPECT_EQ(check(), "error: NetBird daemon status error: daemon is not running");
  install_tool("");
  EXPECT_TRUE(check().starts_with("error: Failed to parse NetBird output: ")) << check();
}

TEST_F(NetbirdStatusWindows, NoToolAnywhere) {
  EXPECT_EQ(check(), "error: NetBird CLI is not running or unreachable: program not found");
}

// A batch file is no program for a direct start; the command interpreter's
// own search runs it.
TEST_F(NetbirdStatusWindows, ToolOnlyTheCommandInterpreterFinds) {
  std::ofstream(bin() / "netbird.bat") << "@echo {\"found\":\"by cmd\",\"args\":\"%1 %2\"}\r\n";
  EXPECT_EQ(check(), R"({"args":"status --json","found":"by cmd"})");
}

TEST_F(NetbirdStatusWindows, ToolThatTakesLongerThanTwoSecondsGoesThroughTheFallBack) {
  install_tool(R"({"late":true})", "", 0, 3);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(check(), R"({"late":true})");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 4s);  // 2 s limit, then the fall-back's 3 s
}

}  // namespace
}  // namespace velloscape::gate
