/*
 * Tests the command permission checks. is_granted refuses a command when a deny entry matches and
 * grants it only when an allow entry matches both the page's locality and the window label.
 * check_call returns nullopt to let a call through, or an ACL error text naming the command.
 * label_matches compares window labels with glob patterns.
 */
#include "webview/permissions.hpp"

#include <gtest/gtest.h>

namespace velloscape::webview {
namespace {

TEST(Permissions, DeniedFirstThenLocalGrantForTheWindow) {
  GrantTable table;
  table.allowed["plugin:a|x"] = {{.local = true, .window_patterns = {"main"}}};
  table.allowed["plugin:a|any"] = {{.local = true, .window_patterns = {"*"}}};
  table.allowed["plugin:a|both"] = {{.local = true, .window_patterns = {"main"}}};
  // "both" has identical allow and deny entries, and the deny wins.
  table.denied["plugin:a|both"] = {{.local = true, .window_patterns = {"main"}}};
  // A local=true grant does not cover a remote page. Command lookup is case-sensitive, so
  // "plugin:a|X" finds nothing.
  table.allowed["plugin:a|remote"] = {{.local = false, .window_patterns = {"main"}}};

  struct Case {
    const char* command;
    bool local;
    const char* window;
    bool granted;
  } cases[] = {
      {"plugin:a|x", true, "main", true},
      {"plugin:a|x", true, "other", false},
      {"plugin:a|x", false, "main", false},
      {"plugin:a|X", true, "main", false},
      {"plugin:a|any", true, "other", true},
      {"plugin:a|both", true, "main", false},
      {"plugin:a|remote", true, "main", false},
      {"plugin:a|remote", false, "main", false},
      {"plugin:a|missing", true, "main", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_granted(table, c.command, c.local, c.window), c.granted)
        << c.command << " local=" << c.local << " window=" << c.window;
  }
}

// Commands without the "plugin:" prefix are the shell's own. From a local page they pass unchecked
// and the handler decides; from a remote page they are refused. A plugin command with no grant
// entry is refused from either kind of page.
TEST(Permissions, CheckCallLeavesOwnCommandsOfLocalPagesToTheHandler) {
  GrantTable table;
  table.allowed["plugin:a|x"] = {{.local = true, .window_patterns = {"main"}}};
  EXPECT_EQ(check_call(table, "plugin:a|x", true, "main"), std::nullopt);
  EXPECT_EQ(check_call(table, "get_proxy_port", true, "main"), std::nullopt);
  EXPECT_EQ(check_call(table, "get_proxy_port", false, "main"),
            "Command get_proxy_port not allowed by ACL");
  EXPECT_EQ(check_call(table, "plugin:a|x", false, "main"), "Command plugin:a|x not allowed by ACL");
  EXPECT_EQ(check_call(table, "plugin:nogroup|x", true, "main"),
            "Command plugin:nogroup|x not allowed by ACL");
}

// "*" matches any run of characters, including none, and "?" matches exactly one. Matching is
// case-sensitive and covers the whole label, so an empty pattern matches no non-empty label.
TEST(Permissions, LabelPatterns) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},  {"main", "Main", false}, {"main", "main2", false},
      {"*", "", true},         {"*", "anything", true}, {"ma*", "main", true},
      {"m?in", "main", true},  {"*n", "main", true},    {"*x", "main", false},
      {"", "main", false},     {"m*i*n", "mxixn", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
  }
}

}  // namespace
}  // namespace velloscape::webview
