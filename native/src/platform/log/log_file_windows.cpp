/*
 * Builds the log folder from the user's LocalAppData known folder, the identifier and "logs".
 */
#include "platform/log/log_file.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace velloscape::platform::log {

std::expected<std::filesystem::path, std::string> log_folder(std::string_view identifier) {
  PWSTR local = nullptr;
  HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  if (FAILED(result) || !local) {
    if (local) ::CoTaskMemFree(local);
    return std::unexpected("unknown path for the local data folder");
  }
  std::filesystem::path data(local);
  ::CoTaskMemFree(local);
  // Passing the identifier as a u8string makes the path read its bytes as UTF-8 when converting to
  // the wide form.
  return data / std::filesystem::path(std::u8string(identifier.begin(), identifier.end())) / "logs";
}

}  // namespace velloscape::platform::log
