#pragma once
#include <string>
#include <string_view>

namespace velloscape::platform {

// Replaces every invalid UTF-8 sequence with U+FFFD (one per maximal invalid
// prefix of a sequence), as lossy decoders do.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace velloscape::platform
