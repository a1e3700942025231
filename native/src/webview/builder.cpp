/*
 * Collects the shell's facilities in registration order, the command handler, the set-up hook, and
 * managed state keyed by type.
 */
#include "webview/builder.hpp"

#include "platform/fatal.hpp"

#include <fmt/format.h>

namespace velloscape::webview {

Builder& Builder::facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

void Builder::add_state(std::type_index type, std::any pointer, std::shared_ptr<void> owner) {
  // A duplicate type is fatal before anything is stored. The std::any holds the typed pointer,
  // while state_owners_ keeps the deleter that frees it.
  if (state_.contains(type))
    platform::fatal(fmt::format("state for type '{}' is already being managed", type.name()));
  state_.emplace(type, std::move(pointer));
  state_owners_.push_back(std::move(owner));
}

Builder& Builder::command_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_hook_ = std::move(hook);
  return *this;
}

}  // namespace velloscape::webview
