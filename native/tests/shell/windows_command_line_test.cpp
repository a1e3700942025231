/*
 * Tests open_url_command_line, which builds a "cmd /C start" line for a URL. It puts a caret
 * before each character that is special to the command interpreter and writes an empty URL as "".
 * URLs containing whitespace, a quote, '!' or a line break are refused with a "cannot be opened"
 * text, and a NUL byte gets its own error.
 */
#include "shell/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace velloscape::shell {
namespace {

TEST(WindowsCommandLine, UrlForStartIsEscapedForTheInterpreter) {
  struct Case {
    std::string url, line;
  } cases[] = {
      {"https://example.test/", R"("cmd" /C start https://example.test/)"},
      {"", R"("cmd" /C start "")"},
      {"https://e.test/?a=1&b=2", R"("cmd" /C start https://e.test/?a=1^&b=2)"},
      {"a|b<c>d^e(f)g", R"("cmd" /C start a^|b^<c^>d^^e^(f^)g)"},
      {"https://e.test/%20x%PATH%", R"("cmd" /C start https://e.test/%^20x%^PATH%)"},
      {"100%", R"("cmd" /C start 100%)"},
      {R"(C:\files\report.pdf)", R"("cmd" /C start C:\files\report.pdf)"},
  };
  // Per the cases, a caret follows a % only when more text comes after it: "%PATH%" becomes
  // "%^PATH%", so no %name% is left whole, while the trailing % of "100%" stays.
  for (const auto& c : cases) {
    auto line = open_url_command_line(c.url);
    ASSERT_TRUE(line.has_value()) << c.url;
    EXPECT_EQ(*line, c.line);
  }
}

TEST(WindowsCommandLine, UrlsNoEscapeProtectsAreRefused) {
  // Each of these holds a character the caret escaping is not used for, so the URL is refused
  // rather than escaped.
  for (std::string url : {"https://e.test/a b", "a\tb", R"(x" & calc & ")", "https://e.test/#!/x", "a\nb", "a\rb"}) {
    auto line = open_url_command_line(url);
    ASSERT_FALSE(line.has_value()) << url;
    EXPECT_NE(line.error().find("cannot be opened"), std::string::npos);
  }
  auto nul = open_url_command_line(std::string("a\0b", 3));
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error(), "nul byte found in provided data");
}

}  // namespace
}  // namespace velloscape::shell
