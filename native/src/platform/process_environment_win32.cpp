/*
 * Windows side of the process-environment calls: there is no broken-pipe signal to ignore,
 * variables are set through the wide-character API, and arguments are split by CommandLineToArgvW
 * and converted to UTF-8.
 */
#include "platform/process_environment.hpp"

#include "platform/os_error.hpp"
#include "platform/utf16_win32.hpp"

#include <windows.h>
#include <shellapi.h>

namespace velloscape::platform {

void ignore_broken_pipe_signals() {}

std::expected<void, std::string> set_environment_variable(const std::string& name, const std::string& value) {
  if (!::SetEnvironmentVariableW(to_utf16(name).c_str(), to_utf16(value).c_str())) {
    DWORD code = ::GetLastError();
    return std::unexpected(os_error_text(static_cast<int>(code)));
  }
  return {};
}

std::vector<std::string> process_arguments() {
  // Split by the system's own rules for command lines.
  int count = 0;
  LPWSTR* split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // If the split fails, the result is an empty list and there is nothing to free.
  if (!split) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(to_utf8(split[i]));
  ::LocalFree(split);
  return arguments;
}

}  // namespace velloscape::platform
