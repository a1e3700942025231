#pragma once
// The application handle that facilities, commands and the set-up hook receive.

#include "webview/argument_reader.hpp"
#include "webview/config.hpp"

#include <nlohmann/json.hpp>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace velloscape::webview {

class InstanceChannel;

// A shell command the page may call as "plugin:<group>|<name>"; runs on the
// main thread and answers through the invocation's responder.
using PluginCommand = std::function<void(Invocation)>;

class App {
 public:
  virtual ~App() = default;

  virtual const AppContext& context() const = 0;
  // The process's command-line arguments, the program's path first.
  virtual const std::vector<std::string>& arguments() const = 0;

  // Delivers an event to every listener the page registered; any thread.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;

  // Main thread: presents the window labelled "main" when it exists, is visible
  // and not minimised; a minimised or hidden window stays as it is.
  virtual void focus_main_window() = 0;

  // Main thread, during facility set-up: adds a shell command, by its full name.
  virtual void register_plugin_command(std::string full_name, PluginCommand command) = 0;

  // Main thread: runs when the application exits (last window closed).
  virtual void on_exit(std::function<void()> action) = 0;

  // What the facilities need of the platform, in the backend's form.
  // From the log facility's set-up on, the toolkit's own log records (GLib's,
  // GTK's and WebKit's on Linux) go to the process-wide log interface.
  virtual void route_toolkit_log_records() = 0;
  // The single-instance facility's channel between launches; null where the
  // platform has none (every launch then runs as an instance of its own).
  virtual std::unique_ptr<InstanceChannel> open_instance_channel() = 0;

  // Managed state handed over by type before the shell ran.
  template <class T>
  T& state() {
    return *std::any_cast<T*>(managed_state(typeid(T)));
  }

 protected:
  virtual std::any managed_state(std::type_index type) = 0;
};

// A facility of the shell, set up in registration order after the event loop
// exists and before any window. A facility may end the process (a later launch
// handing off to the running instance).
class Facility {
 public:
  virtual ~Facility() = default;
  virtual void setup(App& app) = 0;
};

}  // namespace velloscape::webview
