#include "gate/text_decoding.hpp"

#include <gtest/gtest.h>

namespace velloscape::gate {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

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
