#pragma once
#include <string_view>

namespace velloscape::platform {

// Ends the process at once for failures the program treats as impossible:
// the message goes to standard error and nothing is cleaned up.
[[noreturn]] void fatal(std::string_view message);

}  // namespace velloscape::platform
