/*
 * Tests build_grant_table through webview::check_call. The table must grant 96 names and deny
 * none, with one grant per name, limited to local pages in the window "main". Names are counted
 * per plugin group to pin down the table's shape. check_call is then asked about names that must
 * pass or fail, including case variants and an unknown group, for local and non-local callers.
 */
#include "shell/capability.hpp"

#include "webview/permissions.hpp"

#include <gtest/gtest.h>

namespace velloscape::shell {
namespace {

using webview::check_call;

TEST(Capability, GrantsExactlyTheTableWithOneGrantForMainEach) {
  auto table = build_grant_table();
  EXPECT_EQ(table.allowed.size(), 96u);
  EXPECT_TRUE(table.denied.empty());
  for (const auto& [name, grants] : table.allowed) {
    ASSERT_EQ(grants.size(), 1u) << name;
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"});
  }
  std::map<std::string, int> per_group;
  for (const auto& [name, grants] : table.allowed) {
    // The group is the text before '|'; e.g. "plugin:window|close" counts under "plugin:window". A
    // name without '|' counts whole, because find gives npos and substr then takes everything.
    per_group[name.substr(0, name.find('|'))]++;
  }
  EXPECT_EQ(per_group, (std::map<std::string, int>{
                           {"plugin:app", 8}, {"plugin:deep-link", 1}, {"plugin:event", 4},
                           {"plugin:image", 5}, {"plugin:menu", 22}, {"plugin:path", 8},
                           {"plugin:resources", 1}, {"plugin:tray", 12}, {"plugin:webview", 4},
                           {"plugin:window", 31}}));
}

TEST(Capability, RefusesAndAllowsTheExpectedCalls) {
  auto table = build_grant_table();
  // The group counts above add up to 96, all plugin names, so get_proxy_port has no entry in the
  // table yet still passes for a local page.
  const char* allowed[] = {
      "plugin:deep-link|get_current", "plugin:window|toggle_maximize",
      "plugin:window|internal_toggle_maximize", "plugin:window|is_maximized",
      "plugin:window|close", "plugin:window|minimize", "plugin:webview|internal_toggle_devtools",
      "plugin:event|listen", "plugin:event|unlisten", "plugin:app|version",
      "get_proxy_port",  // the program's own names are the dispatcher's
  };
  // Some names differ from granted ones only in case, or carry a granted command under a group
  // that does not exist, so matching is exact on both parts.
  const char* refused[] = {
      "plugin:log|log", "plugin:deep-link|register", "plugin:deep-link|unregister",
      "plugin:deep-link|is_registered", "plugin:window|maximize", "plugin:window|unmaximize",
      "plugin:window|hide", "plugin:window|show", "plugin:window|set_focus",
      "plugin:window|set_size", "plugin:window|set_position", "plugin:window|set_title",
      "plugin:window|start_dragging", "plugin:window|create", "plugin:webview|print",
      "plugin:webview|set_webview_zoom", "plugin:webview|create_webview_window",
      "plugin:nosuchgroup|get_current", "plugin:window|Close", "plugin:Window|close",
      "plugin:app|app_hide",
  };
  for (const char* name : allowed) {
    // true marks the caller as a local page; nullopt means the call is allowed.
    EXPECT_EQ(check_call(table, name, true, "main"), std::nullopt) << name;
  }
  for (const char* name : refused) {
    // A refusal is a text that names the command exactly as it was sent.
    EXPECT_EQ(check_call(table, name, true, "main"),
              std::string("Command ") + name + " not allowed by ACL");
  }
  // A page of any other origin gets nothing, the program's own commands included.
  for (const char* name : allowed) {
    // With the local flag false, even names outside the table are refused, so the origin check
    // applies to them too.
    EXPECT_EQ(check_call(table, name, false, "main"),
              std::string("Command ") + name + " not allowed by ACL");
  }
}

}  // namespace
}  // namespace velloscape::shell
