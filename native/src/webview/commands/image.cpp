/*
 * Counts the pixel bytes of live images against a shared limit, and checks raw RGBA input before
 * an Image is made. ImageBudget::reserve adds the bytes to a shared counter and returns an
 * ImageMemory that holds the same counter. Once moved into an Image, that ImageMemory subtracts
 * its bytes when it is destroyed, so the count falls as images go.
 */
#include "webview/commands/image.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace velloscape::webview::commands {

ImageMemory::ImageMemory(ImageMemory&& other) noexcept
    : used_(std::move(other.used_)), bytes_(std::exchange(other.bytes_, 0)) {}

ImageMemory& ImageMemory::operator=(ImageMemory&& other) noexcept {
  // Self-assignment is skipped: releasing first would give back this object's own bytes and leave
  // it empty.
  if (this != &other) {
    // The room held before is given back before the other's is taken over.
    release();
    used_ = std::move(other.used_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

ImageMemory::~ImageMemory() {
  release();
}

void ImageMemory::release() {
  if (used_) *used_ -= bytes_;
  used_.reset();
  bytes_ = 0;
}

std::expected<ImageMemory, std::string> ImageBudget::reserve(std::uint64_t bytes) {
  // Compares against the room left rather than computing used + bytes, so no sum can overflow; min
  // keeps the subtraction from wrapping if used ever exceeds the limit. Example: with limit 512
  // MiB and 500 MiB used, a 16 MiB image exceeds the 12 MiB left and is refused.
  if (bytes > limit_ - std::min(*used_, limit_)) {
    return std::unexpected(fmt::format(
        "an image of {} bytes does not fit: the live images take {} of the {} bytes images may "
        "take; close images no longer needed first",
        bytes, *used_, limit_));
  }
  *used_ += bytes;
  return ImageMemory(used_, bytes);
}

std::expected<void, std::string> check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) {
    return std::unexpected(fmt::format("an image of {}x{} pixels is empty", width, height));
  }
  // Each side is checked alone first, so the product of two sides of at most 64,000,000 fits in 64
  // bits. 8000x8000 is exactly 64,000,000 pixels and passes; 8000x8001 fails.
  if (width > max_image_pixels || height > max_image_pixels || width * height > max_image_pixels) {
    return std::unexpected(
        fmt::format("an image of {}x{} pixels is larger than the {} pixels allowed", width, height,
                    max_image_pixels));
  }
  return {};
}

std::expected<void, std::string> check_rgba(std::uint64_t bytes, std::uint32_t width,
                                            std::uint32_t height) {
  if (auto checked = check_image_size(width, height); !checked) return checked;
  // Widened before multiplying so the product cannot wrap in 32 bits; a 2x3 image needs 24 bytes.
  std::uint64_t needed = std::uint64_t(width) * height * 4;
  if (bytes != needed) {
    return std::unexpected(fmt::format("an RGBA image of {}x{} pixels takes {} bytes, not {}",
                                       width, height, needed, bytes));
  }
  return {};
}

std::expected<std::shared_ptr<Image>, std::string> image_from_rgba(std::vector<std::uint8_t> rgba,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height,
                                                                   ImageMemory memory) {
  if (auto checked = check_rgba(rgba.size(), width, height); !checked) {
    return std::unexpected(checked.error());
  }
  // The reservation moves into the image, so the budget stays charged for as long as the image
  // lives. When the check above fails, `memory` is destroyed on return and its room is given back.
  return std::make_shared<Image>(width, height, std::move(rgba), std::move(memory));
}

std::string image_file_error(std::string_view path, std::string_view why) {
  return fmt::format("failed to read image file {}: {}", path, why);
}

}  // namespace velloscape::webview::commands
