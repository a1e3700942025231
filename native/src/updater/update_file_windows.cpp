/*
 * Writes the downloaded installer on Windows through a file HANDLE kept in UpdateFile's Handle:
 * create opens it, write_all fills it, and the destructor closes it.
 */
#include "platform/process/process.hpp"
#include "updater/update_file.hpp"

#include <windows.h>

#include <algorithm>

namespace velloscape::updater {

struct UpdateFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

std::expected<std::unique_ptr<UpdateFile>, std::string> UpdateFile::create(const std::filesystem::path& path) {
  // CREATE_ALWAYS creates or truncates the file; the share flags let other handles read, write or
  // delete it while it is open.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return std::unexpected(platform::process::os_error_text(static_cast<int>(::GetLastError())));
  return std::unique_ptr<UpdateFile>(new UpdateFile(std::make_unique<Handle>(Handle{file})));
}

UpdateFile::UpdateFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

UpdateFile::~UpdateFile() {
  if (handle_ && handle_->file != INVALID_HANDLE_VALUE) ::CloseHandle(handle_->file);
}

std::expected<void, std::string> UpdateFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD count, so a large buffer goes in slices of at most 2^30 bytes; for
    // example, 3 GiB takes at least three calls.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle_->file, bytes.data(), chunk, &written, nullptr))
      return std::unexpected(platform::process::os_error_text(static_cast<int>(::GetLastError())));
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace velloscape::updater
