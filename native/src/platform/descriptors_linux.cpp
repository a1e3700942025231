/*
 * Keeps this process's descriptors in order on Linux. Closed standard descriptors get /dev/null,
 * the descriptors a started program would inherit are found by listing /proc/self/fd, and
 * close-on-exec can be set on any descriptor.
 */
#include "platform/descriptors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velloscape::platform {

void ensure_standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    // A descriptor counts as closed only when fcntl fails with EBADF; any other failure leaves
    // that number alone.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken: this one, since the lower ones are open.
    int opened = ::open("/dev/null", O_RDWR);
    // If open fails, the number stays closed; if it lands on another number, it is copied onto fd
    // and the extra is closed.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

std::vector<int> inheritable_descriptors() {
  std::vector<int> found;
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return found;
  // The listing's own descriptor is open while the folder is read, so it is skipped along with 0
  // to 2.
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    int fd = std::atoi(entry->d_name);
    if (fd < 3 || fd == own) continue;
    int flags = ::fcntl(fd, F_GETFD);
    // A descriptor that closed during the listing fails fcntl and is left out.
    if (flags >= 0 && !(flags & FD_CLOEXEC)) found.push_back(fd);
  }
  ::closedir(folder);
  return found;
}

void set_close_on_exec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace velloscape::platform
