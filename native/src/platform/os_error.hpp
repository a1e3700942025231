#pragma once
#include <string>

namespace velloscape::platform {

// The system's message for an error number followed by " (os error N)": errno
// on POSIX; on Windows a GetLastError() or Winsock code, whose message comes
// from FormatMessageW with trailing white space removed, or "OS Error N
// (FormatMessageW() returned error M)" when the system has none.
std::string os_error_text(int os_code);

}  // namespace velloscape::platform
