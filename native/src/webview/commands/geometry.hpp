#pragma once
// Positions and sizes the shell's commands answer, in physical pixels (the
// logical size times the scale factor), as {"x", "y"} and {"width", "height"}.

#include <nlohmann/json.hpp>

#include <cstdint>

namespace velloscape::webview::commands {

struct PhysicalPosition {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

struct PhysicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

inline nlohmann::json to_json(PhysicalPosition position) {
  return {{"x", position.x}, {"y", position.y}};
}
inline nlohmann::json to_json(PhysicalSize size) {
  return {{"width", size.width}, {"height", size.height}};
}

}  // namespace velloscape::webview::commands
