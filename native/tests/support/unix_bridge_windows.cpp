/*
 * Lets a Windows test run Unix programs through Wine. Each run gets a fresh folder holding a small
 * sh script, which is started through CreateProcessW on /bin/sh, and Windows paths in the
 * arguments are turned into Unix ones. Wine hands back no handle to wait on. So run_unix_program
 * has the script write the exit code into a file and polls for it, while start_unix_program execs
 * the program and returns at once.
 */
#include "support/unix_bridge_windows.hpp"

#include "platform/process/command_line.hpp"
#include "platform/utf16_win32.hpp"

#include <windows.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

namespace velloscape::test {

namespace fs = std::filesystem;

namespace {

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wine starts a Unix program when CreateProcess is given one; it gives no
// handle for it, so its end is learnt from a file its script writes.
void start_script(const fs::path& script, const std::vector<std::string>& args) {
  std::vector<std::string> all{"Z:\\bin\\sh", unix_path(script)};
  for (const auto& arg : args) all.push_back(with_unix_paths(arg));
  std::wstring line = platform::to_utf16(platform::process::windows_command_line(all[0], {all.begin() + 1, all.end()}));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    throw std::runtime_error("Wine cannot start /bin/sh");
  }
  // The handles are closed at once, because the program's end is learnt from a file, not from
  // them.
  if (started.hThread) ::CloseHandle(started.hThread);
  if (started.hProcess) ::CloseHandle(started.hProcess);
}

fs::path script_folder() {
  static std::mutex mutex;
  static unsigned counter = 0;
  std::lock_guard lock(mutex);
  fs::path folder = fs::temp_directory_path() /
                    ("velloscape-unix-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++));
  fs::create_directories(folder);
  return folder;
}

// The scripts set PATH themselves, so programs are looked up in the usual Unix folders whatever
// PATH they inherit.
const char* search_path = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin; export PATH\n";

}  // namespace

bool under_wine() {
  // Only Wine's ntdll exports wine_get_version.
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string unix_path(const fs::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  static auto convert = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) throw std::runtime_error("not running under Wine");
  char* name = convert(fs::absolute(path).c_str());
  if (!name) throw std::runtime_error("no Unix path for " + path.string());
  std::string text(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return text;
}

std::string with_unix_paths(const std::string& text) {
  // A drive letter, a colon and a backslash, then everything up to whitespace, a semicolon or a
  // quote. For example, "-i=C:\t\a.mp4;x" becomes "-i=" plus the Unix path of C:\t\a.mp4, then
  // ";x".
  static const std::regex windows_path(R"([A-Za-z]:\\[^\s;"']*)");
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator match(text.begin(), text.end(), windows_path), end; match != end; ++match) {
    out.append(last, (*match)[0].first);
    out += unix_path(fs::path(platform::to_utf16(match->str())));
    last = (*match)[0].second;
  }
  out.append(last, text.cend());
  return out;
}

UnixRun run_unix_program(const std::vector<std::string>& args) {
  fs::path folder = script_folder();
  std::string out = unix_path(folder / "out"), err = unix_path(folder / "err"), code = unix_path(folder / "code");
  // The script writes the exit code to code.part and renames it to code, so the wait below never
  // reads a half-written code file.
  std::ofstream(folder / "run.sh", std::ios::binary)
      << search_path << "\"$@\" < /dev/null > '" << out << "' 2> '" << err << "'\n"
      << "echo $? > '" << code << ".part' && mv '" << code << ".part' '" << code << "'\n";
  UnixRun run;
  start_script(folder / "run.sh", args);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  // Waits up to five minutes; if no code file appears, exit_code stays -1 and out and err stay
  // empty.
  while (!fs::exists(folder / "code") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (fs::exists(folder / "code")) {
    run.exit_code = std::stoi(read_whole(folder / "code"));
    run.out = read_whole(folder / "out");
    run.err = read_whole(folder / "err");
  }
  std::error_code ignored;
  // The folder goes either way, whether or not the program ended in time.
  fs::remove_all(folder, ignored);
  return run;
}

void start_unix_program(const std::vector<std::string>& args) {
  fs::path folder = script_folder();
  // exec makes the program the script's own process, and nothing records its end.
  std::ofstream(folder / "start.sh", std::ios::binary) << search_path << "exec \"$@\" < /dev/null\n";
  start_script(folder / "start.sh", args);
}

}  // namespace velloscape::test
