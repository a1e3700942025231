/*
 * Checks image dimensions and wraps raw RGBA pixels into a shared Image. It refuses empty or
 * oversized images and buffers of the wrong length, and each refusal comes back as an error text.
 */
#include "platform/webview/commands/image.hpp"

#include <fmt/format.h>

namespace velloscape::platform::webview::commands {

std::expected<void, std::string> check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) {
    return std::unexpected(fmt::format("an image of {}x{} pixels is empty", width, height));
  }
  // The per-side tests come first and short-circuit, so the product is formed only from sides no
  // larger than max_image_pixels.
  if (width > max_image_pixels || height > max_image_pixels || width * height > max_image_pixels) {
    return std::unexpected(
        fmt::format("an image of {}x{} pixels is larger than the {} pixels allowed", width, height,
                    max_image_pixels));
  }
  return {};
}

std::expected<std::shared_ptr<Image>, std::string> image_from_rgba(std::vector<std::uint8_t> rgba,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height) {
  if (auto checked = check_image_size(width, height); !checked)
    return std::unexpected(checked.error());
  // Four bytes per pixel, computed in 64 bits: a 3x2 image needs 24 bytes, and a buffer of any
  // other size is refused.
  std::uint64_t needed = std::uint64_t(width) * height * 4;
  if (rgba.size() != needed) {
    return std::unexpected(fmt::format("an RGBA image of {}x{} pixels takes {} bytes, not {}",
                                       width, height, needed, rgba.size()));
  }
  return std::make_shared<Image>(width, height, std::move(rgba));
}

}  // namespace velloscape::platform::webview::commands
