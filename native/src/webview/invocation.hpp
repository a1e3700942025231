#pragma once
// One call of the page: its command name, its payload and the responder that
// answers it exactly once, from any thread.

#include "platform/command_answer.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velloscape::webview {

class App;

// What a call answers: one JSON value or the error text the page shows.
using platform::CommandAnswer;

using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// Answers the page's pending call. Copies share one call; only the first answer
// is delivered. Callable from any thread.
class Responder {
 public:
  using Deliver = std::function<void(CommandAnswer)>;
  explicit Responder(Deliver deliver);
  void answer(CommandAnswer answer) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string command;
  Payload payload;
  App* app = nullptr;  // lives as long as the process
  Responder responder;
};

}  // namespace velloscape::webview
