/*
 * Registers the "event" group. listen and unlisten add and remove a page handler for a named event
 * through the shell services. emit and emit_to both broadcast the event with its payload through
 * the app.
 */
#include "webview/commands/command_set.hpp"
#include "webview/commands/register_commands.hpp"

namespace velloscape::webview::commands {

void register_event_commands(ShellServices& services) {
  add_command(services, "event", "listen", [&services](const Invocation& call) -> CommandAnswer {
    auto listener = read_listener(call, "handler");
    if (!listener) return std::unexpected(listener.error());
    if (auto added = services.add_listener(listener->event, listener->handler); !added)
      return std::unexpected(added.error());
    // Answers the handler id the page gave, which is the value unlisten later expects under
    // "eventId".
    return listener->handler;
  });
  add_command(services, "event", "unlisten", [&services](const Invocation& call) -> CommandAnswer {
    // Removal reads the handler id under "eventId", not "handler", and answers null whatever the
    // removal did.
    auto listener = read_listener(call, "eventId");
    if (!listener) return std::unexpected(listener.error());
    services.remove_listener(listener->event, listener->handler);
    return nullptr;
  });
  // One window: every target of emit_to is it.
  for (std::string_view name : {"emit", "emit_to"}) {
    add_command(services, "event", name, [&services](const Invocation& call) -> CommandAnswer {
      auto event = read_argument(call, "event");
      if (!event) return std::unexpected(event.error());
      auto payload = read_optional_argument<nlohmann::json>(call, "payload");
      if (!payload) return std::unexpected(payload.error());
      // A missing payload is sent as null. The target argument of emit_to is never read.
      services.app.emit(*event, payload->value_or(nullptr));
      return nullptr;
    });
  }
}

}  // namespace velloscape::webview::commands
