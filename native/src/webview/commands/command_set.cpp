/*
 * Builds the "plugin:{group}|{name}" command names and registers bodies with the app. An immediate
 * body is wrapped so that its result goes straight to the responder; a deferred body is passed
 * through unchanged and must answer itself. Also reads the event-and-handler pair that listener
 * commands share, and makes placeholder commands that fail on every call.
 */
#include "webview/commands/command_set.hpp"

#include <fmt/format.h>

namespace velloscape::webview::commands {

void add_command(ShellServices& services, std::string_view group, std::string_view name,
                 CommandBody body) {
  // The body's answer, value or error, is handed to the responder as soon as the body returns.
  services.app.register_plugin_command(
      fmt::format("plugin:{}|{}", group, name),
      [body = std::move(body)](Invocation call) { call.responder.answer(body(call)); });
}

void add_deferred_command(ShellServices& services, std::string_view group, std::string_view name,
                          PluginCommand body) {
  services.app.register_plugin_command(fmt::format("plugin:{}|{}", group, name), std::move(body));
}

std::expected<ListenerArguments, std::string> read_listener(const Invocation& call,
                                                            std::string_view handler_key) {
  auto event = read_argument(call, "event");
  if (!event) return std::unexpected(event.error());
  // The event is read first, so when both arguments are missing the error is about "event".
  auto handler = read_argument_as<std::int64_t>(call, handler_key);
  if (!handler) return std::unexpected(handler.error());
  return ListenerArguments{std::move(*event), *handler};
}

std::string unavailable_text(std::string_view command) {
  return fmt::format("Command {} is not available on this platform", command);
}

void add_unavailable_command(ShellServices& services, std::string_view group,
                             std::string_view name) {
  add_command(services, group, name, [](const Invocation& call) -> CommandAnswer {
    // Fails every call with the same text, built from the command name the invocation carries.
    return std::unexpected(unavailable_text(call.command));
  });
}

}  // namespace velloscape::webview::commands
