/*
 * Picks the temporary folder on Linux: TMPDIR when it is set and not empty, else /tmp.
 */
#include "updater/temporary_folder.hpp"

#include <cstdlib>

namespace velloscape::updater {

std::filesystem::path temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && *tmpdir) return tmpdir;
  return "/tmp";
}

}  // namespace velloscape::updater
