#pragma once
#include <expected>
#include <string>

namespace velloscape::updater {

// The installer is stored in the temporary folder under the page's "filename",
// which must be a bare file name: a name with a folder separator (either slash),
// a drive or stream colon, a NUL byte, or that is empty, "." or "..", could
// name a file outside the temporary folder or the folder itself, so it is
// refused with the error text.
std::expected<void, std::string> check_update_file_name(const std::string& filename);

}  // namespace velloscape::updater
