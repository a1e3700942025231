#pragma once
// The page's event listeners: for each event name, the handler ids the page
// registered ("plugin:event|listen", "plugin:app|register_listener"), in the
// order they came. An emit reaches each id once, however often it listened,
// and the table is bounded, since every entry is kept until the page removes
// it or loads a new document. Main thread only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velloscape::webview {

class EventListeners {
 public:
  static constexpr std::size_t max_listeners = 10000;
  // Longer names are refused: the table keeps each name for as long as it is listened to.
  static constexpr std::size_t max_event_name_bytes = 1024;

  // Adds the handler; one already listening to `event` stays one listener.
  // Refused when the table is full or the name too long (the page's text).
  std::expected<void, std::string> add(std::string_view event, std::int64_t handler);
  void remove(std::string_view event, std::int64_t handler);
  void clear();

  // The handlers of `event`, in registration order; empty when none.
  const std::vector<std::int64_t>& handlers_of(std::string_view event) const;
  std::size_t size() const { return count_; }

 private:
  std::map<std::string, std::vector<std::int64_t>, std::less<>> by_event_;
  std::size_t count_ = 0;
};

}  // namespace velloscape::webview
