#pragma once
// The web-view application shell: builder, facilities, managed state, command
// handler, set-up hook, and the run that never returns (its form is the
// toolkit's: gtk/run_gtk.cpp).

#include "webview/app.hpp"
#include "webview/config.hpp"
#include "webview/invocation.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace velloscape::webview {

// Handles the program's own (non-"plugin:") commands; false when the name is not
// one of them (the shell then answers "Command {} not found").
using CommandHandler = std::function<bool(Invocation)>;
// Called once on the main thread after the window "main" exists.
using SetupHook = std::function<void(App&)>;

class Builder {
 public:
  Builder& facility(std::unique_ptr<Facility> facility);
  // Managed state, looked up later by type; a second value of one type is refused.
  template <class T>
  Builder& manage(std::unique_ptr<T> value) {
    T* pointer = value.release();
    add_state(typeid(T), std::any(pointer),
              std::shared_ptr<void>(pointer, [](void* p) { delete static_cast<T*>(p); }));
    return *this;
  }
  Builder& command_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);

  // Creates the event loop, sets the facilities up in registration order, then
  // runs the loop: the window is created when the loop is ready, then the set-up
  // hook runs. Ends the process with 0 when the window closes.
  [[noreturn]] void run(AppContext context, std::vector<std::string> arguments);

 private:
  void add_state(std::type_index type, std::any pointer, std::shared_ptr<void> owner);

  std::vector<std::unique_ptr<Facility>> facilities_;
  std::map<std::type_index, std::any> state_;
  std::vector<std::shared_ptr<void>> state_owners_;
  CommandHandler command_handler_;
  SetupHook setup_hook_;
};

}  // namespace velloscape::webview
