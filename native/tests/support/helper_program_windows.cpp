/*
 * Returns the UTF-8 path of test_helper.exe in the running executable's folder.
 */
#include "support/helper_program_windows.hpp"

#include "platform/utf16_win32.hpp"

#include <windows.h>

namespace velloscape::test {

std::string helper_program() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  // With no separator, npos + 1 wraps to 0, leaving the bare name.
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"test_helper.exe";
  return platform::to_utf8(path);
}

}  // namespace velloscape::test
