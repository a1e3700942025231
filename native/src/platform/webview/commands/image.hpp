#pragma once
// An image the page holds by resource id: 8-bit RGBA pixels, rows from the
// top, no padding. Decoding files is the platform's (gdk-pixbuf on Linux).

#include "platform/webview/commands/resource_table.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velloscape::platform::webview::commands {

// Larger images are refused before their pixels are allocated.
inline constexpr std::uint64_t max_image_pixels = 64'000'000;
// "plugin:image|rgba" answers a JSON array of numbers, some twenty times the
// pixels' size in memory on its way to the page: larger images are refused
// there rather than exhausting memory.
inline constexpr std::uint64_t max_rgba_answer_bytes = 16 * 1024 * 1024;

class Image final : public Resource {
 public:
  Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
      : width_(width), height_(height), rgba_(std::move(rgba)) {}
  std::string_view kind() const override { return "image"; }

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> rgba_;
};

// Why a width by height image is refused, or nothing when it may be made.
std::expected<void, std::string> check_image_size(std::uint64_t width, std::uint64_t height);

// An image from raw pixels; refuses a size that is empty, too large or does
// not match the number of bytes.
std::expected<std::shared_ptr<Image>, std::string> image_from_rgba(std::vector<std::uint8_t> rgba,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height);

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // Decodes an encoded image (PNG, JPEG, ICO, SVG, …); a failure is its text.
  virtual std::expected<std::shared_ptr<Image>, std::string> decode(
      std::span<const std::uint8_t> bytes) const = 0;
};

}  // namespace velloscape::platform::webview::commands
