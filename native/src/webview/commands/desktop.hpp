#pragma once
// The displays and the pointer, as the window and app commands answer them.
// The platform's form reads them from its display server (GDK on Linux).

#include "webview/commands/geometry.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velloscape::webview::commands {

struct Monitor {
  std::optional<std::string> name;  // the output's name ("HDMI-1"), when the system gives one
  PhysicalPosition position;        // top-left corner on the desktop
  PhysicalSize size;
  PhysicalPosition work_area_position;  // the part not taken by panels and docks
  PhysicalSize work_area_size;
  double scale_factor = 1;
};

// {"name", "position", "size", "workArea": {"position", "size"}, "scaleFactor"}.
nlohmann::json to_json(const Monitor& monitor);
nlohmann::json to_json(const std::optional<Monitor>& monitor);

// The first monitor whose area holds the point (desktop coordinates, physical
// pixels); nothing when the point lies outside every monitor.
std::optional<Monitor> monitor_containing(std::span<const Monitor> monitors, double x, double y);

class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  // The pointer on the desktop, in physical pixels.
  virtual std::optional<PhysicalPosition> cursor_position() const = 0;
};

}  // namespace velloscape::webview::commands
