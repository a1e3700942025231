#pragma once
// The running application: the App handle that facilities and commands see, the
// routing of the page's calls, and the page's event listeners.

#include "webview/app.hpp"
#include "webview/builder.hpp"
#include "webview/event_listeners.hpp"

#include <map>
#include <string>
#include <vector>

namespace velloscape::webview::gtk {

class MainWindow;

class ShellApp final : public App {
 public:
  ShellApp(AppContext context, std::vector<std::string> arguments,
           std::map<std::type_index, std::any> state, CommandHandler handler);

  const AppContext& context() const override { return context_; }
  const std::vector<std::string>& arguments() const override { return arguments_; }
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void focus_main_window() override;
  void register_plugin_command(std::string full_name, PluginCommand command) override;
  void on_exit(std::function<void()> action) override;
  void route_toolkit_log_records() override;
  std::unique_ptr<InstanceChannel> open_instance_channel() override;

  // Main thread. One call of the page, from `origin` in the window `window_label`;
  // checked against the grant table, then routed.
  void handle_call(std::string command, Payload payload, const std::string& origin,
                   const std::string& window_label, Responder responder);

  // Main thread: the page's event listeners ("plugin:event|listen"). A new
  // document starts without any.
  std::expected<void, std::string> add_listener(std::string_view event, std::int64_t id) {
    return listeners_.add(event, id);
  }
  void remove_listener(std::string_view event, std::int64_t id) { listeners_.remove(event, id); }
  void forget_listeners() { listeners_.clear(); }

  void set_main_window(MainWindow* window) { main_window_ = window; }
  MainWindow* main_window() const { return main_window_; }
  // The origin whose pages count as local: the shell's asset origin, or the
  // development server's.
  void set_local_origin(std::string origin) { local_origin_ = std::move(origin); }
  bool is_local(const std::string& origin) const {
    return !local_origin_.empty() && origin == local_origin_;
  }

  // Runs the exit actions, then ends the process with exit code 0.
  [[noreturn]] void exit_process();

 protected:
  std::any managed_state(std::type_index type) override;

 private:
  void deliver_event(const std::string& event, const std::string& payload_json);

  AppContext context_;
  std::vector<std::string> arguments_;
  std::map<std::type_index, std::any> state_;
  CommandHandler command_handler_;
  std::map<std::string, PluginCommand, std::less<>> plugin_commands_;
  EventListeners listeners_;  // main thread
  std::vector<std::function<void()>> exit_actions_;
  MainWindow* main_window_ = nullptr;
  std::string local_origin_;
  bool first_call_seen_ = false;
};

}  // namespace velloscape::webview::gtk
