/*
 * Checks windows_command_line against a table of expected lines. In every case the program is
 * quoted, and an argument is quoted only when it is empty or holds a space or tab. Backslashes are
 * doubled only before a quote, or before the closing quote added at the end.
 */
#include "platform/process/command_line.hpp"

#include <gtest/gtest.h>

namespace velloscape::platform::process {
namespace {

TEST(WindowsCommandLine, Quoting) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {"netbird", {"status", "--json"}, R"("netbird" status --json)"},
      {"cmd", {"/C", "netbird status --json"}, R"("cmd" /C "netbird status --json")"},
      {"cmd", {"/C", "start", ""}, R"("cmd" /C start "")"},
      {"cmd", {"a\tb"}, "\"cmd\" \"a\tb\""},
      {"p", {R"(say "hi")"}, R"("p" "say \"hi\"")"},
      {"p", {R"(a"b)"}, R"("p" a\"b)"},
      {"p", {R"(a\\"b)"}, R"("p" a\\\\\"b)"},
      {"p", {R"(C:\dir\)"}, R"("p" C:\dir\)"},
      {"p", {R"(C:\my dir\)"}, R"("p" "C:\my dir\\")"},
      {"p", {R"(a\b c)"}, R"("p" "a\b c")"},
      {R"(C:\Program Files\x.exe)", {}, R"("C:\Program Files\x.exe")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_command_line(c.program, c.args), c.line);
  }
}

}  // namespace
}  // namespace velloscape::platform::process
