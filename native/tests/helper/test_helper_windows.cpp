// A small program that the Windows tests start: it sleeps, starts a sleeping
// child, prints its arguments, answers with chosen output and exit code, or
// acts as a later launch of the single-instance facility.
//
//   test_helper sleep <seconds>
//   test_helper spawn-sleeper <seconds> <file>
//                                           starts "sleep <seconds>", writes its
//                                           process id to the file, sleeps too
//   test_helper args <argument>...          prints each argument on a line of its own
//   test_helper answer <code> <n> <m>       writes n bytes to standard output, m to
//                                           standard error, and exits with the code
//   test_helper later-launch <identifier> <argument>...
//                                           0 after handing off, 100 when it runs as
//                                           a full instance
//
// Copied as netbird.exe it stands in for the VPN tool: it waits
// VELLOSCAPE_NETBIRD_SLEEP seconds, writes VELLOSCAPE_NETBIRD_OUT and
// VELLOSCAPE_NETBIRD_ERR and exits with VELLOSCAPE_NETBIRD_CODE.
#include "platform/utf16_win32.hpp"
#include "webview/fake_app.hpp"
#include "webview/single_instance.hpp"
#include "webview/win32/facility_forms.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> arguments() {
  int count = 0;
  LPWSTR* split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(velloscape::platform::to_utf8(split[i]));
  ::LocalFree(split);
  return out;
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

int stand_in_netbird() {
  if (!variable("VELLOSCAPE_NETBIRD_SLEEP").empty()) ::Sleep(std::stoi(variable("VELLOSCAPE_NETBIRD_SLEEP")) * 1000);
  std::fputs(variable("VELLOSCAPE_NETBIRD_OUT").c_str(), stdout);
  std::fputs(variable("VELLOSCAPE_NETBIRD_ERR").c_str(), stderr);
  std::string code = variable("VELLOSCAPE_NETBIRD_CODE");
  return code.empty() ? 0 : std::stoi(code);
}

}  // namespace

int main() {
  std::vector<std::string> args = arguments();
  if (!args.empty() && args[0].find("netbird") != std::string::npos) return stand_in_netbird();
  if (args.size() < 2) return 2;
  const std::string& mode = args[1];
  if (mode == "sleep" && args.size() == 3) {
    ::Sleep(static_cast<DWORD>(std::stoi(args[2]) * 1000));
    return 0;
  }
  if (mode == "spawn-sleeper" && args.size() == 4) {
    std::wstring line = L"\"" + velloscape::platform::to_utf16(args[0]) + L"\" sleep " +
                        velloscape::platform::to_utf16(args[2]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
      return 3;
    }
    // Written whole, then renamed, so a reader never sees half of it.
    std::wstring file = velloscape::platform::to_utf16(args[3]);
    if (FILE* out = ::_wfopen((file + L".part").c_str(), L"w")) {
      std::fprintf(out, "%lu\n", started.dwProcessId);
      std::fclose(out);
      ::MoveFileExW((file + L".part").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    ::Sleep(static_cast<DWORD>(std::stoi(args[2]) * 1000));
    return 0;
  }
  if (mode == "args") {
    for (std::size_t i = 2; i < args.size(); ++i) std::printf("[%s]\n", args[i].c_str());
    return 0;
  }
  if (mode == "answer" && args.size() == 5) {
    std::string out(std::stoul(args[3]), 'o'), err(std::stoul(args[4]), 'e');
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    return static_cast<int>(std::stoul(args[2]));
  }
  if (mode == "later-launch" && args.size() >= 3) {
    velloscape::test::FakeApp later;
    later.app_context.identifier = args[2];
    later.instance_channels = velloscape::webview::win32::make_instance_channel;
    later.args = {args[0]};  // the program's path first, as the system gives it
    later.args.insert(later.args.end(), args.begin() + 3, args.end());
    velloscape::webview::SingleInstanceFacility facility(
        [](velloscape::webview::App&, const auto&, const auto&) { std::exit(101); });
    facility.setup(later);  // ends the process with 0 after a hand-off
    return 100;
  }
  return 2;
}
