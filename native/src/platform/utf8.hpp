#pragma once
#include <string>
#include <string_view>

namespace velloscape::platform {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, every maximal ill-formed part of a sequence replaced
// by one U+FFFD, as lossy decoders do.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace velloscape::platform
