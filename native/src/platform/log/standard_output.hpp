#pragma once
#include <string_view>

namespace velloscape::platform::log {

// Writes text to standard output whole; without a standard output nothing happens.
void write_to_standard_output(std::string_view text);

}  // namespace velloscape::platform::log
