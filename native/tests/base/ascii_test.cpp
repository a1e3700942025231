#include "platform/ascii.hpp"

#include <gtest/gtest.h>

namespace velloscape::platform::ascii {
namespace {

// Only the 52 ASCII letters fold; every other byte, UTF-8 lead and
// continuation bytes included, stays itself.
TEST(Ascii, FoldsOnlyAsciiLetters) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool capital = byte >= 'A' && byte <= 'Z';
    const bool small = byte >= 'a' && byte <= 'z';
    EXPECT_EQ(is_letter(c), capital || small) << byte;
    EXPECT_EQ(to_lower(c), capital ? static_cast<char>(byte + 32) : c) << byte;
    EXPECT_EQ(to_upper(c), small ? static_cast<char>(byte - 32) : c) << byte;
  }
  EXPECT_EQ(lowercase("Content-Type: \xC3\x84Z"), "content-type: \xC3\x84z");
}

TEST(Ascii, ComparesIgnoringCaseOfLettersOnly) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  } cases[] = {
      {"Content-Range", "content-range", true},
      {"", "", true},
      {"RANGE", "range", true},
      {"range", "ranges", false},
      {"[", "{", false},           // 0x5B and 0x7B differ by the case bit but are no letters
      {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä: not ASCII
      {std::string_view("x\0y", 3), std::string_view("X\0Y", 3), true},
  };
  for (const auto& c : cases) EXPECT_EQ(equals_ignoring_case(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Ascii, TrimsBlanksAtEitherEndOnly) {
  EXPECT_EQ(trim_blanks(" \t bytes=0-1\r\n"), "bytes=0-1");
  EXPECT_EQ(trim_blanks("a \t b"), "a \t b");
  EXPECT_EQ(trim_blanks(" \r\n\t"), "");
  EXPECT_EQ(trim_blanks("\v\f x \xA0"), "\v\f x \xA0");  // other spaces, and no-break space bytes, stay
}

}  // namespace
}  // namespace velloscape::platform::ascii
