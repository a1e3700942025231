#pragma once
// Registering the shell's own commands, "plugin:{group}|{name}", and the
// texts they share.

#include "platform/command_answer.hpp"
#include "webview/argument_reader.hpp"
#include "webview/commands/shell_services.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace velloscape::webview::commands {

// A command that answers before it returns.
using CommandBody = std::function<CommandAnswer(const Invocation&)>;

void add_command(ShellServices& services, std::string_view group, std::string_view name,
                 CommandBody body);

// A command that answers later, through the invocation's responder.
void add_deferred_command(ShellServices& services, std::string_view group, std::string_view name,
                          PluginCommand body);

// Names that exist for other platforms (macOS menus, mobile windows) answer
// "Command {name} is not available on this platform".
void add_unavailable_command(ShellServices& services, std::string_view group,
                             std::string_view name);
std::string unavailable_text(std::string_view command);

// "window not found": the window has not been created yet, or has closed.
inline constexpr std::string_view window_missing_text = "window not found";

// A listener of the page's: the event's name and the page's handler id (read
// under `handler_key`: "handler", or "eventId" when a listener is removed).
struct ListenerArguments {
  std::string event;
  std::int64_t handler = 0;
};
std::expected<ListenerArguments, std::string> read_listener(const Invocation& call,
                                                            std::string_view handler_key);

// Reads the resource id under `key` and looks it up as T (named `expected` in
// the error); the argument error or the table's text.
template <class T>
std::expected<std::shared_ptr<T>, std::string> read_resource(const ShellServices& services,
                                                             const Invocation& call,
                                                             std::string_view key,
                                                             std::string_view expected) {
  auto id = read_argument_as<ResourceId>(call, key);
  if (!id) return std::unexpected(id.error());
  return services.resources.get_as<T>(*id, expected);
}

// The same for an argument the page may leave out or set to null.
template <class T>
std::expected<std::shared_ptr<T>, std::string> read_optional_resource(const ShellServices& services,
                                                                      const Invocation& call,
                                                                      std::string_view key,
                                                                      std::string_view expected) {
  auto id = read_optional_argument<ResourceId>(call, key);
  if (!id) return std::unexpected(id.error());
  if (!*id) return std::shared_ptr<T>();
  return services.resources.get_as<T>(**id, expected);
}

}  // namespace velloscape::webview::commands
