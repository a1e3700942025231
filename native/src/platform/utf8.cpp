#include "platform/utf8.hpp"

namespace velloscape::platform {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence that starts `bytes`, or 0 with
// `invalid` set to the length of its maximal ill-formed part (at least 1).
std::size_t valid_sequence(std::string_view bytes, std::size_t& invalid) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    invalid = 1;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    bool ok = i < bytes.size() &&
              (i == 1 ? byte(i) >= low && byte(i) <= high : byte(i) >= 0x80 && byte(i) <= 0xBF);
    if (!ok) {
      invalid = i;
      return 0;
    }
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t invalid = 0;
    std::size_t length = valid_sequence(bytes, invalid);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t invalid = 0;
    if (std::size_t length = valid_sequence(bytes, invalid)) {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    } else {
      text.append(replacement);
      bytes.remove_prefix(invalid);
    }
  }
  return text;
}

}  // namespace velloscape::platform
