// The installer start ends the process, so each launch runs in a child: this
// test program started again with only LaunchChild.Run selected.
#include "platform/process/process.hpp"
#include "support/nginx_server.hpp"
#include "platform/runtime/runtime.hpp"
#include "updater/install_update.hpp"
#include "updater/launch_installer.hpp"
#include "updater/powershell_command.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace velloscape::updater {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTargetVariable = "VELLOSCAPE_TEST_LAUNCH_TARGET";

constexpr const char* kUrlVariable = "VELLOSCAPE_TEST_DOWNLOAD_URL";

// In the child: the launch of the file the variable names, or the whole command
// for the URL and file name the variables give.
TEST(LaunchChild, Run) {
  const char* target = std::getenv(kTargetVariable);
  const char* url = std::getenv(kUrlVariable);
  if (!target) GTEST_SKIP() << "only run as the child of a launch test";
  std::string error;
  if (url) {
    EmitEvent ignore = [](std::string_view, const nlohmann::json&) {};
    auto answer = boost::asio::co_spawn(platform::runtime::shared(),
                                        download_and_install_update(ignore, url, target), boost::asio::use_future);
    error = answer.get();
  } else {
    error = launch_installer(target);
  }
  std::printf("RETURNED: %s\n", error.c_str());
  std::fflush(stdout);
  std::_Exit(3);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for a stand-in's record (written under a temporary name, then renamed).
std::string read_record(const fs::path& path) {
  for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return read_file(path);
}

void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> updater_lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("[UPDATER]") || line.starts_with("RETURNED:")) lines.push_back(line);
  return lines;
}

class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    bin_ = folder_.path() / "bin";
    fs::create_directory(bin_);
    // A stand-in for PowerShell that records its arguments, NUL-separated.
    write_script(bin_ / "powershell", "printf '%s\\0' \"$@\" > '" + (folder_.path() / "ps.part").string() +
                                          "'\n/bin/mv '" + (folder_.path() / "ps.part").string() + "' '" +
                                          (folder_.path() / "ps").string() + "'\n");
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    ::unsetenv(kTargetVariable);
    ::unsetenv(kUrlVariable);
  }

  // Runs the launch in a child process: its exit code and standard output.
  platform::process::Output run_child(const fs::path& target, bool with_powershell) {
    ::setenv("PATH", with_powershell ? bin_.c_str() : (folder_.path() / "empty").c_str(), 1);
    ::setenv(kTargetVariable, target.c_str(), 1);
    auto output = platform::process::run_and_capture("/proc/self/exe", {"--gtest_filter=LaunchChild.Run"});
    ::setenv("PATH", saved_path_.c_str(), 1);
    ::unsetenv(kTargetVariable);
    EXPECT_TRUE(output.has_value());
    return output.value_or(platform::process::Output{});
  }

  std::vector<std::string> powershell_record() {
    std::string text = read_record(folder_.path() / "ps");
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(text.substr(start, end - start));
    return args;
  }

  test::TempFolder folder_;
  fs::path bin_;
  std::string saved_path_;
};

TEST_F(Launch, AnExecutableExeStartsDirectlyAndTheProcessEndsWithZero) {
  fs::path folder = folder_.path() / "Bob's";
  fs::create_directory(folder);
  write_script(folder / "installer.exe", "echo started > '" + (folder_.path() / "ran").string() + "'\n");
  auto output = run_child(folder / "installer.exe", false);
  EXPECT_EQ(output.exit_code, 0u) << output.standard_output;
  EXPECT_EQ(updater_lines(output.standard_output),
            (std::vector<std::string>{"[UPDATER] Installer spawned directly (non-elevated).",
                                      "[UPDATER] Installer spawned. Exiting client application."}));
  EXPECT_EQ(read_record(folder_.path() / "ran"), "started\n");
}

TEST_F(Launch, AnMsiGoesToMsiexecThroughPowerShellWithTheFolderQuoted) {
  fs::path folder = folder_.path() / "O'Brien \u2018new\u2019";
  fs::create_directory(folder);
  std::ofstream(folder / "setup.msi") << "msi";
  auto output = run_child(folder / "setup.msi", true);
  EXPECT_EQ(output.exit_code, 0u) << output.standard_output;
  EXPECT_EQ(updater_lines(output.standard_output),
            (std::vector<std::string>{"[UPDATER] Installer spawned. Exiting client application."}));
  std::string quoted = folder_.path().string() + "/O''Brien \u2018\u2018new\u2019\u2019/setup.msi";
  EXPECT_EQ(powershell_record(),
            (std::vector<std::string>{"-WindowStyle", "Hidden", "-Command",
                                      "Start-Process 'msiexec' -ArgumentList '/i','" + quoted +
                                          "','/passive','/norestart' -Verb RunAs"}));
}

TEST_F(Launch, ACapitalExeGoesToPowerShellsElevatedStart) {
  write_script(folder_.path() / "SETUP.EXE", "exit 0\n");
  auto output = run_child(folder_.path() / "SETUP.EXE", true);
  EXPECT_EQ(output.exit_code, 0u) << output.standard_output;
  EXPECT_EQ(powershell_record(),
            powershell_arguments("Start-Process '" + (folder_.path() / "SETUP.EXE").string() + "' -Verb RunAs"));
}

TEST_F(Launch, ADownloadedInstallerIsClosedBeforeItStartsAndTheProcessEnds) {
  // The served installer replaces an executable file of the same name, whose
  // mode the truncation keeps, so it starts directly; were the download's file
  // still open for writing, the start would fail with "Text file busy".
  fs::create_directory(folder_.path() / "served");
  fs::create_directory(folder_.path() / "tmp");
  std::ofstream(folder_.path() / "served" / "installer.exe")
      << "#!/bin/sh\necho ran > '" << (folder_.path() / "ran").string() << "'\n";
  write_script(folder_.path() / "tmp" / "installer.exe", "exit 1\n");
  test::NginxServer nginx("  root " + (folder_.path() / "served").string() + ";\n");

  ::setenv("TMPDIR", (folder_.path() / "tmp").c_str(), 1);
  ::setenv(kUrlVariable, nginx.url("/installer.exe").c_str(), 1);
  auto output = run_child("installer.exe", false);
  ::unsetenv("TMPDIR");
  EXPECT_EQ(output.exit_code, 0u) << output.standard_output;
  EXPECT_EQ(updater_lines(output.standard_output),
            (std::vector<std::string>{
                "[UPDATER] Downloading update from " + nginx.url("/installer.exe") + " to " +
                    (folder_.path() / "tmp" / "installer.exe").string(),
                "[UPDATER] Download completed. Launching installer...",
                "[UPDATER] Installer spawned directly (non-elevated).",
                "[UPDATER] Installer spawned. Exiting client application."}));
  EXPECT_EQ(read_record(folder_.path() / "ran"), "ran\n");
}

TEST_F(Launch, FailedStartsAnswerAndTheProcessGoesOn) {
  // These return instead of ending the process, so they run right here.
  ::setenv("PATH", (folder_.path() / "empty").c_str(), 1);
  std::ofstream(folder_.path() / "update.zip") << "zip";
  EXPECT_EQ(launch_installer(folder_.path() / "update.zip"), "Failed to spawn installer: program not found");

  std::ofstream(folder_.path() / "page.exe") << "<html>an error page</html>";  // not executable
  EXPECT_EQ(launch_installer(folder_.path() / "page.exe"), "Failed to spawn installer: Permission denied (os error 13)");

  write_script(folder_.path() / "broken.exe", "");
  std::ofstream(folder_.path() / "broken.exe") << "MZ not a program";  // executable, but no program
  EXPECT_EQ(launch_installer(folder_.path() / "broken.exe"), "Failed to spawn installer: Exec format error (os error 8)");
}

}  // namespace
}  // namespace velloscape::updater
