#pragma once
// Windows speaks UTF-16; the program's text is UTF-8. Only Windows forms
// include this.

#include <string>
#include <string_view>

namespace velloscape::platform {

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_utf16(std::string_view text);

// An unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);

}  // namespace velloscape::platform
