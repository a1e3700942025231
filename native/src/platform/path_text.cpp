#include "platform/path_text.hpp"

#include "platform/utf8.hpp"

namespace velloscape::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
  // The char8_t form is read as UTF-8 on every platform.
  std::string valid = to_valid_utf8(text);
  return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
}

}  // namespace velloscape::platform
