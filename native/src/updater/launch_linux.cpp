// Starting a downloaded installer on Linux: the direct, the system-installer and
// the elevated start of Windows, done the Linux way (see linux_install_way.hpp).
#include "platform/diagnostic.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/path_text.hpp"
#include "platform/process/process.hpp"
#include "updater/launch_installer.hpp"
#include "updater/linux_install_way.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velloscape::updater {

namespace {

namespace process = platform::process;

std::expected<std::string, std::string> read_header(int fd) {
  std::string header(INSTALLER_HEADER_BYTES, '\0');
  std::size_t got = 0;
  while (got < header.size()) {
    ssize_t n = ::read(fd, header.data() + got, header.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(process::os_error_text(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  header.resize(got);
  return header;
}

}  // namespace

std::expected<void, std::string> start_installer(const std::filesystem::path& target) {
  // The programs that take the path may run in another folder.
  std::error_code ignored;
  std::filesystem::path path = std::filesystem::absolute(target, ignored);
  if (path.empty()) path = target;

  // The file is looked at and made executable through one descriptor, so both
  // concern the same file; a link put in its place is not followed.
  platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected("Failed to open downloaded update file: " + process::os_error_text(errno));
  auto header = read_header(file.get());
  if (!header) return std::unexpected("Failed to open downloaded update file: " + header.error());
  const LinuxInstallWay way = linux_install_way(platform::path_to_utf8(path), *header);
  if (way == LinuxInstallWay::direct_start && ::fchmod(file.get(), 0700) != 0)
    return std::unexpected("Failed to make installer executable: " + process::os_error_text(errno));
  file.reset();

  const ProgramCall call = linux_install_call(way, path.native());
  if (way == LinuxInstallWay::package_installer) {
    // pkexec asks for consent on behalf of its parent and refuses a parent that
    // has gone, so this process stays until the package installer has ended.
    auto ended = process::run_and_wait(call.program, call.args);
    if (!ended) return std::unexpected("Failed to spawn installer: " + ended.error().text);
    if (*ended != 0) return std::unexpected(package_installer_failure(*ended));
    platform::print_diagnostic_line("[UPDATER] Installer spawned through the package installer.");
    return {};
  }
  auto started = process::spawn_detached(call.program, call.args);
  if (!started) return std::unexpected("Failed to spawn installer: " + started.error().text);
  platform::print_diagnostic_line(way == LinuxInstallWay::direct_start
                                      ? "[UPDATER] Installer spawned directly (non-elevated)."
                                      : "[UPDATER] Installer spawned through the desktop's handler for the file.");
  return {};
}

}  // namespace velloscape::updater
