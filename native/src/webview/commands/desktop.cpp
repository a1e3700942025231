/*
 * Turns monitors into the JSON the page receives, and finds which monitor holds a desktop point by
 * testing each monitor's rectangle in list order.
 */
#include "webview/commands/desktop.hpp"

namespace velloscape::webview::commands {

nlohmann::json to_json(const Monitor& monitor) {
  return {
      {"name", monitor.name ? nlohmann::json(*monitor.name) : nlohmann::json(nullptr)},
      {"position", to_json(monitor.position)},
      {"size", to_json(monitor.size)},
      {"workArea",
       {{"position", to_json(monitor.work_area_position)},
        {"size", to_json(monitor.work_area_size)}}},
      {"scaleFactor", monitor.scale_factor},
  };
}

nlohmann::json to_json(const std::optional<Monitor>& monitor) {
  return monitor ? to_json(*monitor) : nlohmann::json(nullptr);
}

std::optional<Monitor> monitor_containing(std::span<const Monitor> monitors, double x, double y) {
  for (const auto& monitor : monitors) {
    auto left = static_cast<double>(monitor.position.x);
    auto top = static_cast<double>(monitor.position.y);
    // Edges are half-open: a 1920-wide monitor at x 0 holds x from 0 up to but not including 1920.
    // A point at 1920 falls to a monitor that starts there, so side-by-side neighbours never both
    // claim a point.
    if (x >= left && x < left + static_cast<double>(monitor.size.width) && y >= top &&
        y < top + static_cast<double>(monitor.size.height)) {
      return monitor;
    }
  }
  return std::nullopt;
}

}  // namespace velloscape::webview::commands
