/*
 * Registers the page's "image" commands, which make images from raw pixels, encoded bytes or a
 * file, and read back their pixels or size. Every new image goes through answer_new_image, which
 * puts it in the shared resource table and answers its id with its dimensions; later commands find
 * the image again by that id. Decoding is left to the ImageCodec in services.images, and files
 * pass read_image_file's checks first. The handlers hold services by reference, so the
 * ShellServices must outlive the registered commands.
 */
#include "platform/webview/commands/command_set.hpp"
#include "platform/webview/commands/register_commands.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace velloscape::platform::webview::commands {

namespace {

// An encoded file larger than this is refused unread.
constexpr std::uint64_t max_image_file_bytes = 256ull * 1024 * 1024;

// Opens the file at its end (std::ios::ate) so tellg gives its size, checks that size against
// max_image_file_bytes, then seeks back to the start and reads the file whole.
// std::filesystem::status follows symbolic links, so a link to a regular file is read.
std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::string& path) {
  auto failed = [&](std::string_view why) {
    return std::unexpected(fmt::format("failed to read image file {}: {}", path, why));
  };
  // Only regular files: opening a pipe or a device could block or never end.
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (error) return failed(error.message());
  if (!std::filesystem::is_regular_file(status)) return failed("not a regular file");
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return failed(std::strerror(errno));
  auto size = file.tellg();
  if (size < 0) return failed("its size is unknown");
  if (static_cast<std::uint64_t>(size) > max_image_file_bytes) {
    return failed(fmt::format("it holds {} bytes, more than the {} allowed",
                              static_cast<std::uint64_t>(size), max_image_file_bytes));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return failed(std::strerror(errno));
  return bytes;
}

// Adds a new image to the table and answers {"rid", "width", "height"}.
CommandAnswer answer_new_image(ShellServices& services,
                               std::expected<std::shared_ptr<Image>, std::string> image) {
  // A decode or construction failure is answered unchanged; only a made image is added, and a
  // refusal from the table is answered as the error.
  if (!image) return std::unexpected(image.error());
  auto id = services.resources.add(*image);
  if (!id) return std::unexpected(id.error());
  return nlohmann::json{{"rid", *id}, {"width", (*image)->width()}, {"height", (*image)->height()}};
}

}  // namespace

void register_image_commands(ShellServices& services) {
  // Raw pixels: image_from_rgba checks that the byte count fits width and height before any image
  // exists.
  add_command(services, "image", "new", [&services](const Invocation& call) -> CommandAnswer {
    auto rgba = read_argument_as<std::vector<std::uint8_t>>(call, "rgba");
    if (!rgba) return std::unexpected(rgba.error());
    auto width = read_argument_as<std::uint32_t>(call, "width");
    if (!width) return std::unexpected(width.error());
    auto height = read_argument_as<std::uint32_t>(call, "height");
    if (!height) return std::unexpected(height.error());
    return answer_new_image(services, image_from_rgba(std::move(*rgba), *width, *height));
  });
  add_command(services, "image", "from_bytes",
              [&services](const Invocation& call) -> CommandAnswer {
                auto bytes = read_argument_as<std::vector<std::uint8_t>>(call, "bytes");
                if (!bytes) return std::unexpected(bytes.error());
                return answer_new_image(services, services.images->decode(*bytes));
              });
  // The file is read in full before decoding, so the codec only ever sees files under the size
  // limit.
  add_command(services, "image", "from_path", [&services](const Invocation& call) -> CommandAnswer {
    auto path = read_argument(call, "path");
    if (!path) return std::unexpected(path.error());
    auto bytes = read_image_file(*path);
    if (!bytes) return std::unexpected(bytes.error());
    return answer_new_image(services, services.images->decode(*bytes));
  });
  add_command(services, "image", "rgba", [&services](const Invocation& call) -> CommandAnswer {
    auto rid = read_argument_as<ResourceId>(call, "rid");
    if (!rid) return std::unexpected(rid.error());
    auto image = services.resources.get_as<Image>(*rid, "image");
    if (!image) return std::unexpected(image.error());
    std::uint64_t size = (*image)->rgba().size();
    // With four bytes a pixel, a 2048 by 2048 image takes 16777216 bytes, exactly the limit, and
    // passes; one more row is refused.
    if (size > max_rgba_answer_bytes) {
      return std::unexpected(fmt::format("the pixels of image {} take {} bytes, more than the {} that rgba answers",
                                         *rid, size, max_rgba_answer_bytes));
    }
    return nlohmann::json((*image)->rgba());
  });
  add_command(services, "image", "size", [&services](const Invocation& call) -> CommandAnswer {
    // Answers only the dimensions, so unlike rgba it has no size limit.
    auto image = read_resource<Image>(services, call, "rid", "image");
    if (!image) return std::unexpected(image.error());
    return nlohmann::json{{"width", (*image)->width()}, {"height", (*image)->height()}};
  });
}

}  // namespace velloscape::platform::webview::commands
