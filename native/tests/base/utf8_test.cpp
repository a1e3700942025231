/*
 * Checks that to_valid_utf8 turns every maximal ill-formed byte run into a single U+FFFD while
 * leaving well-formed text, including a leading byte-order mark, untouched. It also checks that
 * is_valid_utf8 agrees with that conversion.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

namespace velloscape::platform {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, EachMaximalIllFormedPartBecomesOneReplacement) {
  // Each case pairs raw input bytes with the text the conversion must produce.
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF" "b", std::string("a") + R + "b"},
      {"\xC3", R},
      {"\xC0\xAF", std::string(R) + R},                  // overlong: each byte on its own
      {"\xE2\x82", R},                                    // truncated sequence: one replacement
      {"a\xE2\x82z", std::string("a") + R + "z"},
      {"\xED\xA0\x80", std::string(R) + R + R},          // surrogate
      {"\xF4\x90\x80\x80", std::string(R) + R + R + R},  // above U+10FFFF
      {"\xF0\x9F\x98", R},
      {"\x80\x80", std::string(R) + R},
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                 // a byte-order mark stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.bytes), c.text) << c.bytes;
    // Input counts as valid exactly when conversion leaves it unchanged: "\xC3" becomes R, so it
    // is invalid, while "plain" stays "plain" and is valid.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace velloscape::platform
