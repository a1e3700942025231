#include "platform/path_text.hpp"

#include <gtest/gtest.h>

namespace velloscape::platform {
namespace {

// Windows names are UTF-16: the text must not pass through the ANSI code page.
TEST(PathTextWindows, Utf8BecomesUtf16) {
  EXPECT_EQ(path_from_utf8("Gr\u00fc\u00dfe-\u65e5\u672c.exe").native(), L"Gr\u00fc\u00dfe-\u65e5\u672c.exe");
  EXPECT_EQ(path_from_utf8("\U0001F3AC").native(), std::wstring({wchar_t(0xD83C), wchar_t(0xDFAC)}));
}

TEST(PathTextWindows, UnpairedSurrogateBecomesTheReplacementCharacter) {
  std::filesystem::path path(std::wstring({L'a', wchar_t(0xD800), L'b'}));
  EXPECT_EQ(path_to_utf8(path), "a\uFFFDb");
}

}  // namespace
}  // namespace velloscape::platform
