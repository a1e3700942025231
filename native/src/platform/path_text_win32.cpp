#include "platform/path_text.hpp"

#include "platform/utf16_win32.hpp"

namespace velloscape::platform {

std::string path_to_utf8(const std::filesystem::path& path) {
  // Windows paths are UTF-16; the standard library's conversion would throw
  // on an unpaired surrogate.
  return to_utf8(path.native());
}

}  // namespace velloscape::platform
