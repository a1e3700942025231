// Every command the capability grants the page is one the shell provides, and
// the shell provides nothing the page could never call.
#include "shell/capability.hpp"
#include "webview/commands/register_commands.hpp"
#include "webview/deep_link.hpp"
#include "webview/fake_app.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velloscape::shell {
namespace {

TEST(GrantedCommands, EveryGrantedNameHasACommandAndNoOtherDoes) {
  test::FakeApp app;
  webview::commands::ShellServices services(app);
  webview::commands::register_all_commands(services);
  webview::DeepLinkFacility().setup(app);

  std::set<std::string> granted(granted_command_names().begin(), granted_command_names().end());
  std::set<std::string> provided;
  for (const auto& [name, command] : app.commands) provided.insert(name);
  EXPECT_EQ(provided, granted);
  EXPECT_EQ(provided.size(), 96u);
}

}  // namespace
}  // namespace velloscape::shell
