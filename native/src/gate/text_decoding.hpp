#pragma once
// Trimming a program's output text.
#include <string>
#include <string_view>

namespace velloscape::gate {

// Valid UTF-8 without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace velloscape::gate
