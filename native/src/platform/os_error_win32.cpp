/*
 * Asks the system for the message of a Windows error code in a UTF-16 buffer that the system
 * allocates and `LocalFree` releases. It then trims trailing white space, such as a closing line
 * break, and converts the message to UTF-8 with the code appended.
 */
#include "platform/os_error.hpp"

#include "platform/utf16_win32.hpp"

#include <windows.h>

#include <cwctype>

namespace velloscape::platform {

std::string os_error_text(int os_code) {
  wchar_t* message = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(os_code), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // A zero length means no message was found; the lookup's own error is read at once so that
  // nothing else overwrites it.
  if (length == 0) {
    DWORD lookup_error = ::GetLastError();
    return "OS Error " + std::to_string(os_code) + " (FormatMessageW() returned error " +
           std::to_string(lookup_error) + ")";
  }
  std::wstring text(message, length);
  ::LocalFree(message);
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  return to_utf8(text) + " (os error " + std::to_string(os_code) + ")";
}

}  // namespace velloscape::platform
