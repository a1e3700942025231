/*
 * Implements the running application behind the App handle. It holds the context, arguments,
 * managed state, the plugin command table, the exit actions and a pointer to the main window. A
 * page call enters through handle_call. It is checked against the grant table, then sent by name
 * to a registered plugin command, or else to the command handler. Events from emit are serialized
 * once, posted to the main thread, and given to the main window only when that event has
 * listeners. exit_process runs the exit actions in the order they were registered, flushes the
 * output and ends with _exit(0).
 */
#include "webview/gtk/shell_app.hpp"

#include "platform/fatal.hpp"
#include "platform/log/log.hpp"
#include "platform/log/standard_output.hpp"
#include "webview/gtk/facility_forms.hpp"
#include "webview/gtk/main_thread.hpp"
#include "webview/gtk/main_window.hpp"
#include "webview/permissions.hpp"

#include <fmt/format.h>

#include <unistd.h>
#include <cstdio>

namespace velloscape::webview::gtk {

ShellApp::ShellApp(AppContext context, std::vector<std::string> arguments,
                   std::map<std::type_index, std::any> state, CommandHandler handler)
    : context_(std::move(context)),
      arguments_(std::move(arguments)),
      state_(std::move(state)),
      command_handler_(std::move(handler)) {}

// A type that was never managed is fatal rather than an empty std::any, so callers can rely on
// getting a value.
std::any ShellApp::managed_state(std::type_index type) {
  auto found = state_.find(type);
  if (found == state_.end())
    platform::fatal(fmt::format("state not managed for type {}", type.name()));
  return found->second;
}

void ShellApp::register_plugin_command(std::string full_name, PluginCommand command) {
  // Registering the same full name again replaces the earlier command.
  plugin_commands_[std::move(full_name)] = std::move(command);
}

void ShellApp::on_exit(std::function<void()> action) {
  // exit_process runs these in the order they were registered.
  exit_actions_.push_back(std::move(action));
}

void ShellApp::route_toolkit_log_records() {
  route_glib_records();
}

std::unique_ptr<InstanceChannel> ShellApp::open_instance_channel() {
  return make_instance_channel(context_.identifier);
}

void ShellApp::exit_process() {
  for (auto& action : exit_actions_) action();
  // Running commands, the proxy and its connections are not waited for; static
  // destructors must not run under the run time's threads.
  std::fflush(stdout);
  std::fflush(stderr);
  // Queued lines ("[UPDATER] ... Exiting") go out, unless nobody reads them.
  platform::log::flush_standard_output(std::chrono::seconds(1));
  ::_exit(0);
}

void ShellApp::focus_main_window() {
  // This does nothing until create_main_window has set the window.
  if (main_window_) main_window_->present_if_visible();
}

void ShellApp::handle_call(std::string command, Payload payload, const std::string& origin,
                           const std::string& window_label, Responder responder) {
  if (!first_call_seen_) {
    first_call_seen_ = true;
    platform::log::write(platform::log::Level::debug, "velloscape::webview::ipc",
                         "first page call received");
  }
  // The match is exact and compares against the origin set before the window was made; while none
  // is set, no origin counts as local.
  bool local = is_local(origin);
  // check_call gives back a message only when the call is refused; that message goes to the page
  // as the error.
  if (auto refusal = check_call(context_.grants, command, local, window_label)) {
    responder.answer(std::unexpected(*refusal));
    return;
  }
  // The responder is copied in, not moved, so it can still answer the "not found" cases below.
  Invocation invocation{std::move(command), std::move(payload), this, responder};
  if (invocation.command.starts_with("plugin:")) {
    // Every granted name has a command (a test holds the two lists together).
    auto found = plugin_commands_.find(invocation.command);
    if (found == plugin_commands_.end()) {
      responder.answer(std::unexpected(fmt::format("Command {} not found", invocation.command)));
      return;
    }
    found->second(std::move(invocation));
    return;
  }
  // The name is kept because the invocation is moved into the handler; a missing handler, or one
  // that returns false, both mean the command is unknown.
  std::string name = invocation.command;
  if (!command_handler_ || !command_handler_(std::move(invocation))) {
    responder.answer(std::unexpected(fmt::format("Command {} not found", name)));
  }
}

void ShellApp::emit(std::string_view event, const nlohmann::json& payload) {
  // Written once here, whatever the number of listeners: one delivery hands the
  // same text to all of them.
  post_to_main_thread(
      [this, event = std::string(event),
       text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)] {
        deliver_event(event, text);
      });
}

void ShellApp::deliver_event(const std::string& event, const std::string& payload_json) {
  // Events emitted before the window exists, or with no listener, are dropped rather than queued.
  if (!main_window_) return;
  const auto& handlers = listeners_.handlers_of(event);
  if (handlers.empty()) return;
  // The listener ids go to the window as a JSON array, for example [3,7] for two listeners.
  main_window_->deliver_event(event, nlohmann::json(handlers).dump(), payload_json);
}

}  // namespace velloscape::webview::gtk
