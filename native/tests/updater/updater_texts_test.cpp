#include "platform/log/standard_output.hpp"
#include "updater/launch_installer.hpp"
#include "updater/linux_install_way.hpp"
#include "updater/powershell_command.hpp"
#include "updater/progress.hpp"
#include "updater/update_file_name.hpp"
#include "updater/update_url.hpp"
#include "updater/windows_installer_start.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velloscape::updater {
namespace {

TEST(ProgressPercent, DivisionFirstThenTruncation) {
  struct Case {
    std::uint64_t downloaded, total;
    std::uint32_t percent;
  } cases[] = {
      {29, 100, 28},  // 0.29 * 100 is 28.999999999999996
      {57, 100, 56},
      {85, 100, 85},
      {100, 100, 100},
      {1, 1000, 0},
      {0, 5, 0},
      {300, 100, 300},  // not capped at 100
      {~0ull, 1, 4294967295u},  // clamped to the 32-bit range
      {1ull << 62, 1ull << 62, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_percent(c.downloaded, c.total), c.percent) << c.downloaded << "/" << c.total;
}

TEST(PowerShellCommand, TextsAndQuoting) {
  EXPECT_EQ(elevated_start_command("/tmp/setup.bin"), "Start-Process '/tmp/setup.bin' -Verb RunAs");
  EXPECT_EQ(windows_installer_command(R"(C:\Temp\app.msi)"),
            R"(Start-Process 'msiexec' -ArgumentList '/i','C:\Temp\app.msi','/passive','/norestart' -Verb RunAs)");
  EXPECT_EQ(powershell_arguments("X"), (std::vector<std::string>{"-WindowStyle", "Hidden", "-Command", "X"}));

  struct Case {
    std::string text, quoted;
  } cases[] = {
      {R"(C:\Users\O'Brien\x.exe)", R"(C:\Users\O''Brien\x.exe)"},
      {"\u2018a\u2019\u201A\u201B", "\u2018\u2018a\u2019\u2019\u201A\u201A\u201B\u201B"},
      {"it's ''", "it''s ''''"},
      {"\u201Cdouble\u201D \u2032 \"", "\u201Cdouble\u201D \u2032 \""},  // not single quotes: unchanged
      {"\xE2\x80", "\xE2\x80"},  // a cut-off sequence stays as it is
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_powershell_single(c.text), c.quoted) << c.text;
  EXPECT_EQ(elevated_start_command("C:\\Bob\u2019s files\\up.zip"),
            "Start-Process 'C:\\Bob\u2019\u2019s files\\up.zip' -Verb RunAs");
}

TEST(UpdateFileName, OnlyBareNamesAreTaken) {
  for (std::string name : {"setup.exe", "Velloscape_0.2.0_x64-setup.exe", "a..b.msi", ".hidden", "name with blanks"})
    EXPECT_TRUE(check_update_file_name(name).has_value()) << name;
  for (std::string name : std::vector<std::string>{"", ".", "..", "../x.exe", "a/b.exe", "/etc/passwd", R"(..\x.exe)", R"(C:\x.exe)", "C:x.exe",
                           "x.exe:stream", std::string("a\0b", 3)}) {
    auto checked = check_update_file_name(name);
    ASSERT_FALSE(checked.has_value()) << name;
    EXPECT_NE(checked.error().find("must be a bare file name"), std::string::npos);
  }
}

// The decisions of the start, with a stand-in for the process layer.
struct Recorder {
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;
  std::map<std::string, platform::process::StartError> failures;  // by program
  StartProgram starter() {
    return [this](const std::string& program, const std::vector<std::string>& args)
               -> std::expected<void, platform::process::StartError> {
      calls.emplace_back(program, args);
      if (auto failure = failures.find(program); failure != failures.end()) return std::unexpected(failure->second);
      return {};
    };
  }
};

TEST(StartWindowsInstaller, ChoosesTheWayByTheExactSuffix) {
  const std::string elevated_line =
      "[UPDATER] Direct spawn failed with elevation error (740). Retrying with Verb RunAs...\n";
  struct Case {
    std::string installer;
    std::map<std::string, platform::process::StartError> failures;
    std::vector<std::string> programs;
    std::string last_command;  // PowerShell's -Command text, or "" for none
    std::string output;
    std::string error;
  } cases[] = {
      {"/t/a.exe", {}, {"/t/a.exe"}, "", "[UPDATER] Installer spawned directly (non-elevated).\n", ""},
      {"/t/a.exe", {{"/t/a.exe", {740, "needs elevation (os error 740)"}}}, {"/t/a.exe", "powershell"},
       "Start-Process '/t/a.exe' -Verb RunAs", elevated_line, ""},
      {"/t/a.exe",
       {{"/t/a.exe", {740, "needs elevation (os error 740)"}}, {"powershell", {2, "program not found"}}},
       {"/t/a.exe", "powershell"}, "Start-Process '/t/a.exe' -Verb RunAs", elevated_line,
       "Failed to spawn elevated installer: program not found"},
      {"/t/a.exe", {{"/t/a.exe", {8, "Exec format error (os error 8)"}}}, {"/t/a.exe"}, "", "",
       "Failed to spawn installer: Exec format error (os error 8)"},
      {"/t/A.EXE", {}, {"powershell"}, "Start-Process '/t/A.EXE' -Verb RunAs", "", ""},
      {"/t/a.msi", {}, {"powershell"},
       "Start-Process 'msiexec' -ArgumentList '/i','/t/a.msi','/passive','/norestart' -Verb RunAs", "", ""},
      {"/t/a.MSI", {}, {"powershell"}, "Start-Process '/t/a.MSI' -Verb RunAs", "", ""},
      {"/t/a.zip", {{"powershell", {2, "program not found"}}}, {"powershell"}, "Start-Process '/t/a.zip' -Verb RunAs",
       "", "Failed to spawn installer: program not found"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    recorder.failures = c.failures;
    testing::internal::CaptureStdout();
    auto started = start_windows_installer(c.installer, recorder.starter());
    platform::log::flush_standard_output();
    std::string output = testing::internal::GetCapturedStdout();
    SCOPED_TRACE(c.installer + " " + std::to_string(c.failures.size()));
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(started ? std::string() : started.error(), c.error);
    ASSERT_EQ(recorder.calls.size(), c.programs.size());
    for (std::size_t i = 0; i < c.programs.size(); ++i) EXPECT_EQ(recorder.calls[i].first, c.programs[i]);
    const auto& last = recorder.calls.back();
    if (c.last_command.empty()) {
      EXPECT_TRUE(last.second.empty());
    } else {
      EXPECT_EQ(last.second, powershell_arguments(c.last_command));
    }
  }
}

TEST(LinuxInstallWay, ByTheExactSuffixThenByTheFirstBytes) {
  using enum LinuxInstallWay;
  struct Case {
    std::string name, first_bytes;
    LinuxInstallWay way;
  } cases[] = {
      {"/t/velloscape_0.2.0_amd64.deb", "!<ar", package_installer},
      {"/t/velloscape.deb", "#!/b", package_installer},  // the suffix comes first
      {"/t/Velloscape.AppImage", "", direct_start},
      {"/t/Velloscape.AppImage", "<htm", direct_start},
      {"/t/update", std::string("\x7f" "ELF", 4), direct_start},
      {"/t/update.sh", "#!/b", direct_start},
      {"/t/update.exe", "#!", direct_start},
      {"/t/update.exe", "MZ\x90\0", desktop_handler},
      {"/t/VELLOSCAPE.DEB", "!<ar", desktop_handler},
      {"/t/velloscape.appimage", "", desktop_handler},
      {"/t/x.deb.zip", "PK\x03\x04", desktop_handler},
      {"/t/update", "\x7f" "EL", desktop_handler},  // a cut-off header is no header
      {"/t/update", "", desktop_handler},
  };
  for (const auto& c : cases) EXPECT_EQ(linux_install_way(c.name, c.first_bytes), c.way) << c.name;
}

TEST(UpdateUrl, OnlyHttpsOrHttpToThisMachineMayCarryAnInstaller) {
  for (std::string url : {"https://updates.example.net/v.deb", "HTTPS://EXAMPLE.NET/x", "http://127.0.0.1:8080/x.deb",
                          "http://127.255.0.9/x", "http://127.1/x", "http://2130706433/x", "http://0x7f.1/x",
                          "http://[::1]:9/x", "http://[0:0::1]/x", "http://localhost:8000/x", "http://LocalHost/x"}) {
    EXPECT_EQ(refuse_unsafe_update_url(url), std::nullopt) << url;
  }
  struct Case {
    std::string url, answer;
  } cases[] = {
      {"http://example.net/x.deb", "http://example.net/x.deb"},
      {"http://user:secret@10.0.0.1/x", "http://10.0.0.1/x"},  // no password in the answer
      {"http://128.0.0.1/x", "http://128.0.0.1/x"},
      {"http://0.0.0.0:8080/x", "http://0.0.0.0:8080/x"},
      {"http://126.255.255.255/x", "http://126.255.255.255/x"},
      {"http://127.0.0.1.example.net/x", "http://127.0.0.1.example.net/x"},
      {"http://localhost.example.net/x", "http://localhost.example.net/x"},
      {"http://localhost./x", "http://localhost./x"},
      {"http://[::ffff:127.0.0.1]/x", "http://[::ffff:7f00:1]/x"},
      {"http://[::2]/x", "http://[::2]/x"},
      {"ftp://127.0.0.1/x", "ftp://127.0.0.1/x"},
      {"file:///tmp/x.deb", "file:///tmp/x.deb"},
      {"ws://localhost/x", "ws://localhost/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refuse_unsafe_update_url(c.url), "Update downloads must use https: " + c.answer) << c.url;
  }
  // Not a URL at all: left to the HTTP client, which refuses it in its own words.
  EXPECT_EQ(refuse_unsafe_update_url("not a url"), std::nullopt);
}

// Each request as the HTTP client is about to send it: curl's scheme and its
// reading of the host, and the address it connected to.
TEST(UpdateUrl, EachRequestMayGoOnlyOverHttpsOrToThisMachine) {
  using platform::http::Destination;
  const Destination allowed[] = {
      {"https://updates.example.net/x.deb", "https", "updates.example.net", "93.184.216.34"},
      {"https://updates.example.net/x.deb", "https", "updates.example.net",
       "10.0.0.8"},  // through a proxy
      {"http://127.0.0.1:8080/x.deb", "http", "127.0.0.1", "127.0.0.1"},
      {"http://127.9.9.9/x", "http", "127.9.9.9", "127.9.9.9"},
      {"http://localhost/x", "http", "localhost", "::1"},
      {"http://LOCALHOST/x", "http", "LOCALHOST", "127.0.0.1"},
      {"http://[::1]:9/x", "http", "[::1]", "::1"},
  };
  for (const auto& d : allowed)
    EXPECT_EQ(refuse_unsafe_update_destination(d), std::nullopt) << d.url << " " << d.address;
  const Destination refused[] = {
      // curl read "127.0.0.1\" as a user name: the host is 0.0.0.0.
      {"http://0.0.0.0:9/x.deb", "http", "0.0.0.0", "127.0.0.1"},
      {"http://updates.example.net/x", "http", "updates.example.net", "93.184.216.34"},
      // A loopback host reached through a proxy elsewhere: the bytes cross the network.
      {"http://127.0.0.1:9/x", "http", "127.0.0.1", "10.0.0.8"},
      {"http://localhost/x", "http", "localhost", "192.0.2.2"},
      // A name that resolves to this machine is still no loopback host.
      {"http://vm/x", "http", "vm", "127.0.0.1"},
      {"http://[::2]/x", "http", "[::2]", "::2"},
      {"http://[::ffff:127.0.0.1]/x", "http", "[::ffff:127.0.0.1]", "127.0.0.1"},
      {"ftp://127.0.0.1/x", "ftp", "127.0.0.1", "127.0.0.1"},
  };
  for (const auto& d : refused) {
    EXPECT_EQ(refuse_unsafe_update_destination(d), "Update downloads must use https: " + d.url)
        << d.url;
  }
  // A huge URL is quoted by its first 2000 characters.
  const std::string huge = "http://example.net/" + std::string(100000, 'a');
  EXPECT_EQ(refuse_unsafe_update_destination({huge, "http", "example.net", "93.184.216.34"}),
            "Update downloads must use https: " + huge.substr(0, 2000) + "\u2026");
  EXPECT_EQ(refuse_unsafe_update_url(huge),
            "Update downloads must use https: " + huge.substr(0, 2000) + "\u2026");
}

}  // namespace
}  // namespace velloscape::updater
