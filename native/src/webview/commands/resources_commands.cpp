/*
 * Registers "plugin:resources|close", which drops the table's hold on the resource named by the
 * "rid" argument and answers null.
 */
#include "webview/commands/command_set.hpp"
#include "webview/commands/register_commands.hpp"

namespace velloscape::webview::commands {

void register_resources_commands(ShellServices& services) {
  add_command(services, "resources", "close", [&services](const Invocation& call) -> CommandAnswer {
    auto id = read_argument_as<ResourceId>(call, "rid");
    if (!id) return std::unexpected(id.error());
    // An unknown or already closed id answers with the table's not-found text.
    if (auto closed = services.resources.close(*id); !closed)
      return std::unexpected(closed.error());
    return nullptr;
  });
}

}  // namespace velloscape::webview::commands
