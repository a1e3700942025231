/*
 * Copies of a Responder share one State, and the atomic exchange lets only the first answer, from
 * any thread, reach deliver.
 */
#include "webview/invocation.hpp"

#include <atomic>

namespace velloscape::webview {

struct Responder::State {
  Deliver deliver;
  std::atomic<bool> answered{false};
};

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void Responder::answer(CommandAnswer answer) const {
  if (state_->answered.exchange(true)) return;  // every call settles exactly once
  state_->deliver(std::move(answer));
}

}  // namespace velloscape::webview
