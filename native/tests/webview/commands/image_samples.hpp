#pragma once
// Small pictures for the image tests: raw pixels, and text as bytes.

#include <cstdint>
#include <string_view>
#include <vector>

namespace velloscape::webview::commands::fixtures {

// A 3x2 picture with distinct, partly transparent pixels.
inline std::vector<std::uint8_t> sample_rgba() {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 6; ++i) {
    rgba.insert(rgba.end(), {std::uint8_t(i * 40), std::uint8_t(255 - i * 30), std::uint8_t(i * 7),
                             std::uint8_t(i == 0 ? 0 : 255)});
  }
  return rgba;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace velloscape::webview::commands::fixtures
