/*
 * Starts a program from the system folder with a command line the caller wrote, and turns each
 * failure into text. Giving `CreateProcessW` an absolute application path keeps it from searching
 * other folders. The line is passed without requoting, and both returned handles are closed at
 * once, so nothing waits for the program.
 */
#include "platform/process/command_line_start.hpp"

#include "platform/os_error.hpp"
#include "platform/utf16_win32.hpp"

#include <windows.h>

namespace velloscape::platform::process {

std::expected<void, std::string> start_system_program(const std::string& program, const std::string& command_line) {
  // A NUL would cut the UTF-16 strings short once they reach the Win32 calls, so it is rejected
  // before anything is built.
  if (program.find('\0') != std::string::npos || command_line.find('\0') != std::string::npos) {
    return std::unexpected(std::string("nul byte found in provided data"));
  }
  wchar_t system_folder[MAX_PATH];
  UINT length = ::GetSystemDirectoryW(system_folder, MAX_PATH);
  // Zero means the call failed, and MAX_PATH or more means the buffer was too small; either way no
  // path can be built.
  if (length == 0 || length >= MAX_PATH) return std::unexpected(std::string("program not found"));
  std::wstring application = std::wstring(system_folder, length) + L"\\" + to_utf16(program);
  std::wstring line = to_utf16(command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // `CreateProcessW` may write into its command line buffer, so it gets the mutable data of a
  // local string.
  if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &started)) {
    DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return std::unexpected(std::string("program not found"));
    }
    return std::unexpected(os_error_text(static_cast<int>(code)));
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return {};
}

}  // namespace velloscape::platform::process
