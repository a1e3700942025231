/*
 * Writes the downloaded installer on Linux through a file descriptor held in UpdateFile's Handle:
 * create opens it, write_all fills it, and the destructor closes it.
 */
#include "platform/process/process.hpp"
#include "updater/update_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velloscape::updater {

struct UpdateFile::Handle {
  int fd = -1;
};

std::expected<std::unique_ptr<UpdateFile>, std::string> UpdateFile::create(const std::filesystem::path& path) {
  // Not executable: the file is data until the installer start decides what runs it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // errno is read at once, before any other call can change it.
  if (fd < 0) return std::unexpected(platform::process::os_error_text(errno));
  return std::unique_ptr<UpdateFile>(new UpdateFile(std::make_unique<Handle>(Handle{fd})));
}

UpdateFile::UpdateFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

UpdateFile::~UpdateFile() {
  if (handle_ && handle_->fd >= 0) ::close(handle_->fd);
}

std::expected<void, std::string> UpdateFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(handle_->fd, bytes.data(), bytes.size());
    if (written < 0) {
      // A write cut short by a signal is simply retried, since no bytes were taken.
      if (errno == EINTR) continue;
      return std::unexpected(platform::process::os_error_text(errno));
    }
    // A write that takes zero bytes would loop for ever, so it is reported as a full disk.
    if (written == 0) return std::unexpected(platform::process::os_error_text(ENOSPC));
    // A partial write drops only the bytes already written, and the rest go in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace velloscape::updater
