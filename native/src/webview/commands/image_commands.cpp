/*
 * Registers the "image" group. new builds an image from raw pixels and answers at once. from_bytes
 * and from_path hand encoded data to the codec and answer when it calls back. rgba and size read a
 * stored image. A created image goes into the resource table and is answered as its id and
 * dimensions; only new reserves room here, and the decode paths leave the budget to the codec.
 */
#include "webview/commands/command_set.hpp"
#include "webview/commands/path_arguments.hpp"
#include "webview/commands/register_commands.hpp"

#include <fmt/format.h>

namespace velloscape::webview::commands {

namespace {

// Adds a new image to the table and answers {"rid", "width", "height"}.
CommandAnswer answer_new_image(ShellServices& services,
                               std::expected<std::shared_ptr<Image>, std::string> image) {
  if (!image) return std::unexpected(image.error());
  // The table's refusal becomes the command's error. The id of an added image is what later
  // commands pass as "rid".
  auto id = services.resources.add(*image);
  if (!id) return std::unexpected(id.error());
  return nlohmann::json{{"rid", *id}, {"width", (*image)->width()}, {"height", (*image)->height()}};
}

// Decodes away from the main thread; the call is answered when the codec is done.
void decode_and_answer(ShellServices& services, EncodedImage image, Responder responder) {
  services.images->decode(std::move(image), services.image_budget,
                          [&services, responder](auto decoded) mutable {
                            responder.answer(answer_new_image(services, std::move(decoded)));
                          });
}

}  // namespace

void register_image_commands(ShellServices& services) {
  add_command(services, "image", "new", [&services](const Invocation& call) -> CommandAnswer {
    auto rgba = read_argument_as<std::vector<std::uint8_t>>(call, "rgba");
    if (!rgba) return std::unexpected(rgba.error());
    auto width = read_argument_as<std::uint32_t>(call, "width");
    if (!width) return std::unexpected(width.error());
    auto height = read_argument_as<std::uint32_t>(call, "height");
    if (!height) return std::unexpected(height.error());
    // Checked before reserving, so a malformed request never takes room from the budget. The
    // reservation is then exactly the vector's size.
    if (auto checked = check_rgba(rgba->size(), *width, *height); !checked) {
      return std::unexpected(checked.error());
    }
    auto memory = services.image_budget.reserve(rgba->size());
    if (!memory) return std::unexpected(memory.error());
    return answer_new_image(services,
                            image_from_rgba(std::move(*rgba), *width, *height, std::move(*memory)));
  });
  add_deferred_command(services, "image", "from_bytes", [&services](Invocation call) {
    auto bytes = read_argument_as<std::vector<std::uint8_t>>(call, "bytes");
    // Argument errors are answered at once and the codec is never called; the responder is still
    // answered exactly once.
    if (!bytes) return call.responder.answer(std::unexpected(bytes.error()));
    decode_and_answer(services, std::move(*bytes), call.responder);
  });
  add_deferred_command(services, "image", "from_path", [&services](Invocation call) {
    auto path = read_path(call, "path");
    if (!path) return call.responder.answer(std::unexpected(path.error()));
    // The system reads a path up to its first NUL: the rest would name another file.
    if (path->find('\0') != std::string::npos) {
      return call.responder.answer(
          std::unexpected(image_file_error(*path, "the path holds a NUL byte")));
    }
    // The codec receives the path and reads the file itself.
    decode_and_answer(services, ImageFile{std::move(*path)}, call.responder);
  });
  add_command(services, "image", "rgba", [&services](const Invocation& call) -> CommandAnswer {
    auto rid = read_argument_as<ResourceId>(call, "rid");
    if (!rid) return std::unexpected(rid.error());
    // Looks the id up directly instead of through read_resource; an id that is not an image is
    // refused either way.
    auto image = services.resources.get_as<Image>(*rid, "image");
    if (!image) return std::unexpected(image.error());
    std::uint64_t size = (*image)->rgba().size();
    // The answer is a JSON array of numbers, far larger in memory than the bytes. 2048x2048 RGBA
    // is exactly 16 MiB and still passes, since only sizes above the limit fail.
    if (size > max_rgba_answer_bytes) {
      return std::unexpected(
          fmt::format("the pixels of image {} take {} bytes, more than the {} that rgba answers",
                      *rid, size, max_rgba_answer_bytes));
    }
    return nlohmann::json((*image)->rgba());
  });
  add_command(services, "image", "size", [&services](const Invocation& call) -> CommandAnswer {
    auto image = read_resource<Image>(services, call, "rid", "image");
    if (!image) return std::unexpected(image.error());
    return nlohmann::json{{"width", (*image)->width()}, {"height", (*image)->height()}};
  });
}

}  // namespace velloscape::webview::commands
