#pragma once
// A stand-in for the shell's application object: it records what facilities
// ask of it so tests can run a facility without a window.

#include "platform/webview/app.hpp"

#include <atomic>
#include <map>

namespace velloscape::test {

class FakeApp : public platform::webview::App {
 public:
  platform::webview::AppContext app_context;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  std::atomic<int> focus_requests{0};
  std::map<std::string, platform::webview::PluginCommand> commands;
  std::vector<std::function<void()>> exit_actions;

  const platform::webview::AppContext& context() const override { return app_context; }
  const std::vector<std::string>& arguments() const override { return args; }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    emitted.emplace_back(std::string(event), payload);
  }
  void focus_main_window() override { ++focus_requests; }
  void register_plugin_command(std::string full_name,
                               platform::webview::PluginCommand command) override {
    commands[std::move(full_name)] = std::move(command);
  }
  void on_exit(std::function<void()> action) override { exit_actions.push_back(std::move(action)); }
  void run_exit_actions() {
    for (auto& action : exit_actions) action();
  }

 protected:
  std::any managed_state(std::type_index) override { return {}; }
};

}  // namespace velloscape::test
