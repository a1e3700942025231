#include "platform/process/process.hpp"
#include "shell/host_commands.hpp"
#include "shell/windows_command_line.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace velloscape::shell {

namespace {

std::wstring widen(const std::string& text) {
  int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

}  // namespace

// "cmd /C start <URL>" opens the URL with the system's handler. The command line
// is written here rather than by the process layer, since the URL is escaped for
// the command interpreter and must reach it exactly so.
std::expected<void, std::string> open_browser_url(const std::string& url) {
  auto line = open_url_command_line(url);
  if (!line) return std::unexpected(line.error());
  std::wstring command = widen(*line);
  // The interpreter is taken from the system folder, never from the working
  // folder that a bare "cmd" would be searched in first.
  wchar_t system_folder[MAX_PATH];
  UINT length = ::GetSystemDirectoryW(system_folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::unexpected(std::string("program not found"));
  std::wstring interpreter = std::wstring(system_folder, length) + L"\\cmd.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(interpreter.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &startup, &started)) {
    DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::unexpected(std::string("program not found"));
    return std::unexpected(platform::process::os_error_text(static_cast<int>(code)));
  }
  // Not waited for: the interpreter ends by itself once the handler has the URL.
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return {};
}

}  // namespace velloscape::shell
