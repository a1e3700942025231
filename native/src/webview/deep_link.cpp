#include "webview/deep_link.hpp"

#include "platform/url/url.hpp"

namespace velloscape::webview {

namespace {

nlohmann::json links_json(const std::optional<std::vector<std::string>>& links) {
  return links ? nlohmann::json(*links) : nlohmann::json(nullptr);
}

}  // namespace

std::optional<std::string> deep_link_from_arguments(std::span<const std::string> arguments,
                                                    std::span<const std::string> schemes) {
  // Only a start with the link as its sole argument is a scheme launch; any
  // other command line is an ordinary start.
  if (arguments.size() != 2) return std::nullopt;
  std::optional<platform::url::Url> link = platform::url::parse(arguments[1]);
  if (!link) return std::nullopt;
  for (const std::string& scheme : schemes) {
    if (link->scheme == scheme) return link->href();
  }
  return std::nullopt;
}

DeepLinkFacility::DeepLinkFacility() : state_(std::make_shared<State>()) {}

void DeepLinkFacility::setup(App& app) {
  app.register_plugin_command(std::string(get_current_command), [state = state_](Invocation call) {
    nlohmann::json answer;
    {
      std::lock_guard lock(state->mutex);
      answer = links_json(state->links);
    }
    call.responder.answer(std::move(answer));
  });

  auto link = deep_link_from_arguments(app.arguments(), app.context().deep_link_schemes);
  if (!link) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->links = std::vector<std::string>{*link};
  }
  // No page exists yet, so nobody can be listening; a failure to send changes nothing.
  try {
    app.emit(deep_link_event, nlohmann::json::array({*link}));
  } catch (...) {
  }
}

std::optional<std::vector<std::string>> DeepLinkFacility::current() const {
  std::lock_guard lock(state_->mutex);
  return state_->links;
}

nlohmann::json DeepLinkFacility::current_json() const {
  std::lock_guard lock(state_->mutex);
  return links_json(state_->links);
}

}  // namespace velloscape::webview
