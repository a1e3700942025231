#pragma once
// An image the page holds by resource id: 8-bit RGBA pixels, rows from the
// top, no padding. Decoding files is the platform's (gdk-pixbuf in a child
// process on Linux), away from the main thread and within limits of time and
// memory; the pixels of all live images together have a budget.

#include "webview/commands/resource_table.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace velloscape::webview::commands {

// Larger images are refused before their pixels are allocated.
inline constexpr std::uint64_t max_image_pixels = 64'000'000;
// "plugin:image|rgba" answers a JSON array of numbers, some twenty times the
// pixels' size in memory on its way to the page: larger images are refused
// there rather than exhausting memory.
inline constexpr std::uint64_t max_rgba_answer_bytes = 16 * 1024 * 1024;
// An encoded file larger than this is refused unread.
inline constexpr std::uint64_t max_image_file_bytes = 256ull * 1024 * 1024;
// The most the pixels of all live images may take together: room for two of
// the largest, where the page could otherwise keep decoding until memory ran out.
inline constexpr std::uint64_t max_live_image_bytes = 512ull * 1024 * 1024;

// The room one image's pixels take in an ImageBudget, given back when it goes.
// A default one counts nothing. Main thread only.
class ImageMemory {
 public:
  ImageMemory() = default;
  ImageMemory(ImageMemory&& other) noexcept;
  ImageMemory& operator=(ImageMemory&& other) noexcept;
  ~ImageMemory();

 private:
  friend class ImageBudget;
  ImageMemory(std::shared_ptr<std::uint64_t> used, std::uint64_t bytes)
      : used_(std::move(used)), bytes_(bytes) {}
  void release();

  std::shared_ptr<std::uint64_t> used_;
  std::uint64_t bytes_ = 0;
};

// The bytes the pixels of live images take, against a limit. Copies share the
// count. Main thread only.
class ImageBudget {
 public:
  explicit ImageBudget(std::uint64_t limit = max_live_image_bytes) : limit_(limit) {}

  // Room for `bytes` more, or why not: "an image of {n} bytes does not fit: the
  // live images take {used} of the {limit} bytes images may take; close images
  // no longer needed first".
  std::expected<ImageMemory, std::string> reserve(std::uint64_t bytes);
  std::uint64_t used() const { return *used_; }

 private:
  std::uint64_t limit_;
  std::shared_ptr<std::uint64_t> used_ = std::make_shared<std::uint64_t>(0);
};

class Image final : public Resource {
 public:
  Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba,
        ImageMemory memory = {})
      : width_(width), height_(height), rgba_(std::move(rgba)), memory_(std::move(memory)) {}
  std::string_view kind() const override { return "image"; }

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> rgba_;
  ImageMemory memory_;
};

// Why a width by height image is refused, or nothing when it may be made.
std::expected<void, std::string> check_image_size(std::uint64_t width, std::uint64_t height);

// Why `bytes` of RGBA cannot be a width by height image (empty, too large, or
// not that many bytes), or nothing.
std::expected<void, std::string> check_rgba(std::uint64_t bytes, std::uint32_t width,
                                            std::uint32_t height);

// An image from raw pixels, after check_rgba.
std::expected<std::shared_ptr<Image>, std::string> image_from_rgba(std::vector<std::uint8_t> rgba,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height,
                                                                   ImageMemory memory = {});

// "failed to read image file {path}: {why}".
std::string image_file_error(std::string_view path, std::string_view why);

// Where an encoded image (PNG, JPEG, ICO, SVG, …) comes from: its bytes, or a
// file the codec reads itself.
struct ImageFile {
  std::string path;
};
using EncodedImage = std::variant<std::vector<std::uint8_t>, ImageFile>;

class ImageCodec {
 public:
  using Done = std::function<void(std::expected<std::shared_ptr<Image>, std::string>)>;
  virtual ~ImageCodec() = default;
  // Main thread. Decodes away from the main thread, within the codec's limits
  // of time and memory, and keeps the pixels only with room from `budget`.
  // `done` runs once on the main thread, with the image or the page's text.
  virtual void decode(EncodedImage image, ImageBudget budget, Done done) = 0;
};

}  // namespace velloscape::webview::commands
