#pragma once
// The page's files, compressed at build time and compiled into the executable.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velloscape::shell {

struct EmbeddedAsset {
  std::string_view key;             // "/index.html"
  const unsigned char* begin;       // Brotli-compressed bytes
  const unsigned char* end;
  std::size_t plain_size;
};

// Sorted by key.
std::span<const EmbeddedAsset> embedded_assets();

// The default window icon: 32x32 RGBA, rows from the top.
extern const std::uint8_t default_window_icon_rgba[4096];

}  // namespace velloscape::shell
