#pragma once
// The URL-scheme facility: a start whose only argument is a link of one of the
// configured schemes makes that link the current deep link. The program never
// registers the scheme with the system; the installed package does.

#include "webview/app.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velloscape::webview {

inline constexpr std::string_view deep_link_event = "deep-link://new-url";
inline constexpr std::string_view get_current_command = "plugin:deep-link|get_current";

// The serialised link when `arguments` (program path first) holds exactly one
// further argument that parses as an absolute URL whose (lower-cased) scheme
// equals one of `schemes`.
std::optional<std::string> deep_link_from_arguments(std::span<const std::string> arguments,
                                                    std::span<const std::string> schemes);

class DeepLinkFacility final : public Facility {
 public:
  DeepLinkFacility();
  // Records the start-up link, sends "deep-link://new-url" with [link] and
  // registers "plugin:deep-link|get_current".
  void setup(App& app) override;

  // The current links, or nothing when the start carried none.
  std::optional<std::vector<std::string>> current() const;
  // What get_current answers: the array of links, or null.
  nlohmann::json current_json() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::optional<std::vector<std::string>> links;
  };
  std::shared_ptr<State> state_;
};

}  // namespace velloscape::webview
