#pragma once
#include <string_view>

namespace velloscape::platform {

// Prints one diagnostic line ("[PROXY] ...", "[UPDATER] ...") and its line feed
// to standard output in a single write, so lines from several threads never
// interleave. A missing or closed standard output is ignored.
void print_diagnostic_line(std::string_view line);

}  // namespace velloscape::platform
