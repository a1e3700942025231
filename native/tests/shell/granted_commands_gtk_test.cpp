// Every command the capability grants the page is one the shell provides, and
// the shell provides nothing the page could never call.
#include "platform/webview/commands/register_commands.hpp"
#include "platform/webview/deep_link.hpp"
#include "shell/capability.hpp"
#include "webview/fake_app.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velloscape::shell {
namespace {

TEST(GrantedCommands, EveryGrantedNameHasACommandAndNoOtherDoes) {
  test::FakeApp app;
  platform::webview::commands::ShellServices services(app);
  platform::webview::commands::register_all_commands(services);
  platform::webview::DeepLinkFacility().setup(app);

  std::set<std::string> granted(granted_command_names().begin(), granted_command_names().end());
  std::set<std::string> provided;
  for (const auto& [name, command] : app.commands) provided.insert(name);
  EXPECT_EQ(provided, granted);
  EXPECT_EQ(provided.size(), 96u);
}

}  // namespace
}  // namespace velloscape::shell
