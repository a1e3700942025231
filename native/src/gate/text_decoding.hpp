#pragma once
// Turning a program's raw output bytes into text.
#include <string>
#include <string_view>

namespace velloscape::gate {

// UTF-8 with every invalid sequence (each maximal ill-formed subpart) replaced
// by U+FFFD, so the text is always valid UTF-8.
std::string decode_utf8_lossy(std::string_view bytes);

// Valid UTF-8 without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace velloscape::gate
