/*
 * Refuses a page file name that is not a bare file name.
 */
#include "updater/update_file_name.hpp"

namespace velloscape::updater {

std::expected<void, std::string> check_update_file_name(const std::string& filename) {
  // The length 4 keeps the NUL in the searched set, which a plain literal would cut off.
  bool bare = !filename.empty() && filename != "." && filename != ".." &&
              filename.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
  if (bare) return {};
  return std::unexpected("Invalid update file name \"" + filename +
                         "\": it must be a bare file name, without folders or a drive");
}

}  // namespace velloscape::updater
