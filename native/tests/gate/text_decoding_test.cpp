#include "gate/text_decoding.hpp"

#include <gtest/gtest.h>

namespace velloscape::gate {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

TEST(TextDecoding, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF" "b", std::string("a") + R + "b"},
      {"\xC0\xAF", std::string(R) + R},                  // overlong: each byte on its own
      {"\xE2\x82", R},                                    // truncated sequence: one replacement
      {"\xE2\x82" "x", std::string(R) + "x"},
      {"\xED\xA0\x80", std::string(R) + R + R},          // surrogate
      {"\xF4\x90\x80\x80", std::string(R) + R + R + R},  // above U+10FFFF
      {"\xF0\x9F\x98", R},
      {"\x80\x80", std::string(R) + R},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
}

TEST(TextDecoding, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\n\n  message \n", "message"},
      {"\xC2\xA0\xE3\x80\x80 inner  space \xE2\x80\xA8", "inner  space"},  // NBSP, ideographic space, line separator
      {std::string(R) + " x " + R, std::string(R) + " x " + R},               // U+FFFD is no white space
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace velloscape::gate
