// The installer start ends the process, so each launch runs in a child: this
// test program started again to run the child entry "launch". Stand-ins for
// the programs it starts (pkexec, xdg-open, PowerShell) record their arguments.
#include "platform/log/standard_output.hpp"
#include "platform/path_text.hpp"
#include "platform/process/process.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/child_entry.hpp"
#include "support/child_processes.hpp"
#include "support/environment.hpp"
#include "support/nginx_server.hpp"
#include "updater/install_update.hpp"
#include "updater/launch_installer.hpp"
#include "updater/powershell_command.hpp"
#include "updater/windows_installer_start.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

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
// Set to "windows": the child starts the file the Windows way, over this
// platform's process layer.
constexpr const char* kWayVariable = "VELLOSCAPE_TEST_LAUNCH_WAY";

// In the child: the launch of the file the variable names, or the whole command
// for the URL and file name the variables give.
VELLOSCAPE_CHILD_ENTRY(launch) {
  const char* target = std::getenv(kTargetVariable);
  const char* url = std::getenv(kUrlVariable);
  const char* way = std::getenv(kWayVariable);
  if (!target) return;
  std::string error;
  if (url) {
    EmitEvent ignore = [](std::string_view, const nlohmann::json&) {};
    auto answer = boost::asio::co_spawn(platform::runtime::shared(),
                                        download_and_install_update(ignore, url, target), boost::asio::use_future);
    error = answer.get().text;
  } else if (way && std::string(way) == "windows") {
    auto started = start_windows_installer(platform::path_to_utf8(target), &platform::process::spawn_detached);
    if (started) end_after_installer_start();
    error = started.error();
  } else {
    error = launch_installer(target).text;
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

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

const std::string kExitLine = "[UPDATER] Installer spawned. Exiting client application.";
const std::string kDirectLine = "[UPDATER] Installer spawned directly (non-elevated).";
const std::string kPackageLine = "[UPDATER] Installer spawned through the package installer.";
const std::string kHandlerLine = "[UPDATER] Installer spawned through the desktop's handler for the file.";

class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    bin_ = folder_.path() / "bin";
    fs::create_directory(bin_);
    for (const char* tool : {"powershell", "pkexec", "xdg-open"}) add_tool(tool, "");
  }
  void TearDown() override {
    test::set_env("PATH", saved_path_.c_str());
    test::unset_env(kTargetVariable);
    test::unset_env(kUrlVariable);
    test::unset_env(kWayVariable);
  }

  // A stand-in that records its arguments, NUL-separated, then runs `then`.
  void add_tool(const std::string& name, const std::string& then) {
    fs::path part = folder_.path() / (name + ".part");
    write_script(bin_ / name, "printf '%s\\0' \"$@\" > '" + part.string() + "'\n/bin/mv '" + part.string() + "' '" +
                                  record_path(name).string() + "'\n" + then);
  }
  fs::path record_path(const std::string& tool) { return folder_.path() / (tool + ".args"); }

  std::vector<std::string> record(const std::string& tool) {
    std::string text = read_record(record_path(tool));
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(text.substr(start, end - start));
    return args;
  }

  // Runs the launch in a child process: its exit code and standard output.
  platform::process::Output run_child(const fs::path& target, bool with_tools, const char* way = nullptr) {
    test::set_env("PATH", with_tools ? bin_.c_str() : (folder_.path() / "empty").c_str());
    test::set_env(kTargetVariable, target.c_str());
    if (way) test::set_env(kWayVariable, way);
    auto output =
        platform::process::run_and_capture("/proc/self/exe", {test::child_argument("launch")});
    test::set_env("PATH", saved_path_.c_str());
    test::unset_env(kTargetVariable);
    test::unset_env(kWayVariable);
    EXPECT_TRUE(output.has_value());
    return output.value_or(platform::process::Output{});
  }

  // Starts the file right here (a success returns instead of ending the process).
  std::pair<std::string, std::string> start_here(const fs::path& target, bool with_tools) {
    test::set_env("PATH", with_tools ? bin_.c_str() : (folder_.path() / "empty").c_str());
    testing::internal::CaptureStdout();
    auto started = start_installer(target);
    platform::log::flush_standard_output();
    std::string output = testing::internal::GetCapturedStdout();
    test::set_env("PATH", saved_path_.c_str());
    return {started ? std::string() : started.error(), output};
  }

  test::TempFolder folder_;
  fs::path bin_;
  std::string saved_path_;
};

TEST_F(Launch, AScriptStartsDirectlyOwnerOnlyAndTheProcessEndsWithZero) {
  fs::path folder = folder_.path() / "Bob's";
  fs::create_directory(folder);
  // The name says nothing; the first bytes "#!" make it a program.
  std::ofstream(folder / "installer.exe") << "#!/bin/sh\necho started > '" << (folder_.path() / "ran").string()
                                          << "'\n";
  auto output = run_child(folder / "installer.exe", false);
  EXPECT_EQ(output.exit_code, 0u) << output.standard_output;
  EXPECT_EQ(updater_lines(output.standard_output), (std::vector<std::string>{kDirectLine, kExitLine}));
  EXPECT_EQ(read_record(folder_.path() / "ran"), "started\n");
  EXPECT_EQ(mode_of(folder / "installer.exe"), 0700u);
}

// Each way, chosen by the exact suffix or the first bytes, ending the process
// with 0 and the lines; the path reaches the program as one argument.
TEST_F(Launch, EachLinuxWayStartsTheRightProgramWithThePathAsOneArgument) {
  fs::path folder = folder_.path() / "new release's \"files\" $(x)";
  fs::create_directory(folder);
  fs::copy_file("/bin/true", folder / "velloscape-update");
  std::ofstream(folder / "Velloscape.AppImage") << "#!/bin/sh\necho appimage > '" << (folder_.path() / "ran").string()
                                                << "'\n";
  std::ofstream(folder / "velloscape_0.2.0_amd64.deb") << "!<arch>\n";
  std::ofstream(folder / "velloscape.zip") << "PK\x03\x04";
  std::ofstream(folder / "VELLOSCAPE.DEB") << "!<arch>\n";
  struct Case {
    std::string name;
    std::string line;
    std::string tool;  // the stand-in that records, or "" for a direct start
    std::vector<std::string> args;
  } cases[] = {
      {"velloscape_0.2.0_amd64.deb", kPackageLine, "pkexec", {"apt-get", "install", "-y", "--reinstall"}},
      {"velloscape.zip", kHandlerLine, "xdg-open", {}},
      {"VELLOSCAPE.DEB", kHandlerLine, "xdg-open", {}},  // the suffix is compared exactly
      {"Velloscape.AppImage", kDirectLine, "", {}},
      {"velloscape-update", kDirectLine, "", {}},  // an ELF program without a suffix
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(record_path("pkexec"));
    fs::remove(record_path("xdg-open"));
    const fs::path target = folder / c.name;
    auto output = run_child(target, true);
    EXPECT_EQ(output.exit_code, 0u) << output.standard_output;
    EXPECT_EQ(updater_lines(output.standard_output), (std::vector<std::string>{c.line, kExitLine}));
    if (c.tool.empty()) {
      EXPECT_EQ(mode_of(target), 0700u);
    } else {
      auto args = c.args;
      args.push_back(target.string());
      EXPECT_EQ(record(c.tool), args);
      EXPECT_EQ(mode_of(target) & 0111, 0u);  // handed over, never made executable
    }
  }
  EXPECT_EQ(read_record(folder_.path() / "ran"), "appimage\n");
}

TEST_F(Launch, ADownloadedInstallerIsClosedBeforeItStartsAndTheProcessEnds) {
  // Were the download's file still open for writing, the direct start would
  // fail with "Text file busy".
  fs::create_directory(folder_.path() / "served");
  fs::create_directory(folder_.path() / "tmp");
  std::ofstream(folder_.path() / "served" / "installer.exe")
      << "#!/bin/sh\necho ran > '" << (folder_.path() / "ran").string() << "'\n";
  test::NginxServer nginx("  root " + (folder_.path() / "served").string() + ";\n");

  test::set_env("TMPDIR", (folder_.path() / "tmp").c_str());
  test::set_env(kUrlVariable, nginx.url("/installer.exe").c_str());
  auto output = run_child("installer.exe", false);
  test::unset_env("TMPDIR");
  EXPECT_EQ(output.exit_code, 0u) << output.standard_output;
  EXPECT_EQ(updater_lines(output.standard_output),
            (std::vector<std::string>{
                "[UPDATER] Downloading update from " + nginx.url("/installer.exe") + " to " +
                    (folder_.path() / "tmp" / "installer.exe").string(),
                "[UPDATER] Download completed. Launching installer...", kDirectLine, kExitLine}));
  EXPECT_EQ(read_record(folder_.path() / "ran"), "ran\n");
}

TEST_F(Launch, FailedLinuxStartsAnswerAndTheProcessGoesOn) {
  std::ofstream(folder_.path() / "update.deb") << "!<arch>\n";
  std::ofstream(folder_.path() / "update.zip") << "zip";
  std::ofstream(folder_.path() / "page.AppImage") << "<html>an error page</html>";
  fs::create_symlink("/bin/true", folder_.path() / "link.AppImage");
  struct Case {
    std::string name;
    bool with_tools;
    std::string error;
  } cases[] = {
      {"update.deb", false, "Failed to spawn installer: program not found"},
      {"update.zip", false, "Failed to spawn installer: program not found"},
      {"page.AppImage", true, "Failed to spawn installer: Exec format error (os error 8)"},
      {"link.AppImage", true,
       "Failed to open downloaded update file: Too many levels of symbolic links (os error 40)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [error, output] = start_here(folder_.path() / c.name, c.with_tools);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(output, "");
  }
  EXPECT_EQ(mode_of("/bin/true"), 0755u);  // the link's target was left alone
  EXPECT_EQ(read_file(folder_.path() / "update.deb"), "!<arch>\n");  // the file stays
}

TEST_F(Launch, APackageInstallerThatDoesNotInstallIsAnsweredAndLeavesNoChild) {
  std::ofstream(folder_.path() / "update.deb") << "!<arch>\n";
  std::ofstream(folder_.path() / "update.zip") << "zip";
  struct Case {
    std::string exit;
    std::string error;
  } cases[] = {
      {"exit 126", "Failed to install the package: the authentication was dismissed (pkexec exit code 126)"},
      {"exit 127", "Failed to install the package: not authorised to install packages (pkexec exit code 127)"},
      {"exit 100", "Failed to install the package: apt-get ended with exit code 100"},
      {"exit 0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exit);
    // The package installer is waited for: its parent must outlive it.
    add_tool("pkexec", "/bin/sleep 0.2\n" + c.exit + "\n");
    auto [error, output] = start_here(folder_.path() / "update.deb", true);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(output, c.error.empty() ? kPackageLine + "\n" : "");
    EXPECT_EQ(record("pkexec").back(), (folder_.path() / "update.deb").string());
  }
  // A direct start and a hand-over are not waited for, and still leave no zombie.
  write_script(folder_.path() / "quick.AppImage", "exit 0\n");
  EXPECT_EQ(start_here(folder_.path() / "quick.AppImage", true).first, "");
  EXPECT_EQ(start_here(folder_.path() / "update.zip", true).first, "");
  EXPECT_EQ(test::children_left_after_waiting(), 0);
}

// The Windows way over this platform's process layer: PowerShell's stand-in
// receives the command texts as single arguments.
TEST_F(Launch, WindowsWayAnMsiGoesToMsiexecThroughPowerShellWithTheFolderQuoted) {
  fs::path folder = folder_.path() / "O'Brien \u2018new\u2019";
  fs::create_directory(folder);
  std::ofstream(folder / "setup.msi") << "msi";
  auto output = run_child(folder / "setup.msi", true, "windows");
  EXPECT_EQ(output.exit_code, 0u) << output.standard_output;
  EXPECT_EQ(updater_lines(output.standard_output), (std::vector<std::string>{kExitLine}));
  std::string quoted = folder_.path().string() + "/O''Brien \u2018\u2018new\u2019\u2019/setup.msi";
  EXPECT_EQ(record("powershell"),
            (std::vector<std::string>{"-WindowStyle", "Hidden", "-Command",
                                      "Start-Process 'msiexec' -ArgumentList '/i','" + quoted +
                                          "','/passive','/norestart' -Verb RunAs"}));
}

TEST_F(Launch, WindowsWayACapitalExeGoesToPowerShellsElevatedStart) {
  write_script(folder_.path() / "SETUP.EXE", "exit 0\n");
  auto output = run_child(folder_.path() / "SETUP.EXE", true, "windows");
  EXPECT_EQ(output.exit_code, 0u) << output.standard_output;
  EXPECT_EQ(record("powershell"),
            powershell_arguments("Start-Process '" + (folder_.path() / "SETUP.EXE").string() + "' -Verb RunAs"));
}

TEST_F(Launch, WindowsWayFailedStartsAnswerAndTheProcessGoesOn) {
  // These return instead of ending the process, so they run right here.
  test::set_env("PATH", (folder_.path() / "empty").c_str());
  auto start = [](const fs::path& file) {
    auto started = start_windows_installer(platform::path_to_utf8(file), &platform::process::spawn_detached);
    return started ? std::string() : started.error();
  };
  std::ofstream(folder_.path() / "update.zip") << "zip";
  EXPECT_EQ(start(folder_.path() / "update.zip"), "Failed to spawn installer: program not found");

  std::ofstream(folder_.path() / "page.exe") << "<html>an error page</html>";  // not executable
  EXPECT_EQ(start(folder_.path() / "page.exe"), "Failed to spawn installer: Permission denied (os error 13)");

  write_script(folder_.path() / "broken.exe", "");
  std::ofstream(folder_.path() / "broken.exe") << "MZ not a program";  // executable, but no program
  EXPECT_EQ(start(folder_.path() / "broken.exe"), "Failed to spawn installer: Exec format error (os error 8)");
}

}  // namespace
}  // namespace velloscape::updater
