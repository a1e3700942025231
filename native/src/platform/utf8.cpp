#include "platform/utf8.hpp"

#include <cstdint>

namespace velloscape::platform {

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto byte = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (byte < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2, min = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3, min = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4, min = 0x10000;
    }
    // Take the longest valid prefix of a sequence; a broken one becomes one U+FFFD.
    std::size_t taken = 1;
    std::uint32_t code = length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    bool valid = length != 0;
    for (; valid && taken < length; ++taken) {
      if (i + taken >= bytes.size()) {
        valid = false;
        break;
      }
      auto next = static_cast<std::uint8_t>(bytes[i + taken]);
      // The second byte's range is narrower for E0, ED, F0 and F4.
      std::uint8_t low = 0x80, high = 0xBF;
      if (taken == 1) {
        if (byte == 0xE0) low = 0xA0;
        if (byte == 0xED) high = 0x9F;
        if (byte == 0xF0) low = 0x90;
        if (byte == 0xF4) high = 0x8F;
      }
      if (next < low || next > high) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (valid && code >= min) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append(replacement);
      i += taken;
    }
  }
  return out;
}

}  // namespace velloscape::platform
