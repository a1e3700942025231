#include "updater/launch_installer.hpp"
#include "updater/temporary_folder.hpp"

#include <cstdlib>
#include "platform/utf8.hpp"

#include <cstdint>

namespace velloscape::updater {

std::filesystem::path temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && *tmpdir) return tmpdir;
  return "/tmp";
}

std::string installer_text(const std::filesystem::path& target) {
  // Linux paths are bytes: shown as UTF-8 text, invalid parts as U+FFFD.
  return platform::to_valid_utf8(target.native());
}

}  // namespace velloscape::updater
