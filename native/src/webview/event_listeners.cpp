/*
 * Keeps a handler list for each event name plus a running total, count_, which must equal the sum
 * of all list lengths; add, remove and clear each update both. add checks the name length, then
 * duplicates, then the cap, so re-adding an existing handler succeeds even when the table is full.
 * remove drops an event's entry once its list is empty, so by_event_ never keeps empty lists.
 */
#include "webview/event_listeners.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace velloscape::webview {

std::expected<void, std::string> EventListeners::add(std::string_view event, std::int64_t handler) {
  if (event.size() > max_event_name_bytes) {
    return std::unexpected(
        fmt::format("an event name of {} bytes is longer than the {} bytes allowed", event.size(),
                    max_event_name_bytes));
  }
  auto found = by_event_.find(event);
  if (found != by_event_.end() &&
      std::ranges::find(found->second, handler) != found->second.end()) {
    return {};
  }
  if (count_ >= max_listeners) {
    return std::unexpected(fmt::format(
        "cannot listen to `{}`: the page already has {} event listeners, the most it may have; "
        "remove listeners it no longer needs first",
        event, max_listeners));
  }
  if (found == by_event_.end())
    found = by_event_.emplace(std::string(event), std::vector<std::int64_t>()).first;
  found->second.push_back(handler);
  ++count_;
  return {};
}

void EventListeners::remove(std::string_view event, std::int64_t handler) {
  auto found = by_event_.find(event);
  if (found == by_event_.end()) return;
  // std::erase returns how many entries went, which keeps count_ equal to the total number of
  // stored handlers.
  count_ -= std::erase(found->second, handler);
  if (found->second.empty()) by_event_.erase(found);
}

void EventListeners::clear() {
  by_event_.clear();
  count_ = 0;
}

const std::vector<std::int64_t>& EventListeners::handlers_of(std::string_view event) const {
  // A static empty vector keeps the returned reference valid after the call returns for an unknown
  // event.
  static const std::vector<std::int64_t> none;
  auto found = by_event_.find(event);
  return found == by_event_.end() ? none : found->second;
}

}  // namespace velloscape::webview
