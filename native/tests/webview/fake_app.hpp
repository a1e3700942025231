#pragma once
// A stand-in for the shell's application object: it records what facilities
// ask of it so tests can run a facility without a window.

#include "webview/app.hpp"
#include "webview/single_instance.hpp"

#include <atomic>
#include <map>

namespace velloscape::test {

class FakeApp : public webview::App {
 public:
  webview::AppContext app_context;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  std::atomic<int> focus_requests{0};
  std::map<std::string, webview::PluginCommand> commands;
  std::vector<std::function<void()>> exit_actions;
  int toolkit_log_routings = 0;
  std::function<void()> toolkit_log_routing;  // what routing does, when a test says
  // Opens the platform's hand-off channel; none unless a test sets it.
  std::function<std::unique_ptr<webview::InstanceChannel>(std::string identifier)>
      instance_channels;

  const webview::AppContext& context() const override { return app_context; }
  const std::vector<std::string>& arguments() const override { return args; }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    emitted.emplace_back(std::string(event), payload);
  }
  void focus_main_window() override { ++focus_requests; }
  void register_plugin_command(std::string full_name, webview::PluginCommand command) override {
    commands[std::move(full_name)] = std::move(command);
  }
  void on_exit(std::function<void()> action) override { exit_actions.push_back(std::move(action)); }
  void route_toolkit_log_records() override {
    ++toolkit_log_routings;
    if (toolkit_log_routing) toolkit_log_routing();
  }
  std::unique_ptr<webview::InstanceChannel> open_instance_channel() override {
    return instance_channels ? instance_channels(app_context.identifier) : nullptr;
  }
  void run_exit_actions() {
    for (auto& action : exit_actions) action();
  }

 protected:
  std::any managed_state(std::type_index) override { return {}; }
};

}  // namespace velloscape::test
