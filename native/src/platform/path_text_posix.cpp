#include "platform/path_text.hpp"

#include "platform/utf8.hpp"

namespace velloscape::platform {

std::string path_to_utf8(const std::filesystem::path& path) {
  // POSIX paths are bytes.
  return to_valid_utf8(path.native());
}

}  // namespace velloscape::platform
