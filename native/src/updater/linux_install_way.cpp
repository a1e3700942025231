/*
 * Chooses how a downloaded installer starts on Linux and builds what that choice needs:
 * linux_install_way picks the way, linux_install_call turns it into a program with arguments, and
 * package_installer_failure words a failed package install.
 */
#include "updater/linux_install_way.hpp"

#include <fmt/format.h>

namespace velloscape::updater {

LinuxInstallWay linux_install_way(std::string_view installer, std::string_view first_bytes) {
  // The .deb test comes first, so a file named "x.deb" whose first bytes are "#!" still goes to
  // the package installer.
  if (installer.ends_with(".deb")) return LinuxInstallWay::package_installer;
  if (installer.ends_with(".AppImage") || first_bytes.starts_with("\x7f" "ELF") || first_bytes.starts_with("#!"))
    return LinuxInstallWay::direct_start;
  return LinuxInstallWay::desktop_handler;
}

ProgramCall linux_install_call(LinuxInstallWay way, const std::string& path) {
  switch (way) {
    case LinuxInstallWay::package_installer:
      // apt resolves the package's dependencies; pkexec asks the desktop's
      // authentication agent for an administrator's consent.
      return {"pkexec", {"apt-get", "install", "-y", "--reinstall", path}};
    case LinuxInstallWay::direct_start:
      return {path, {}};
    case LinuxInstallWay::desktop_handler:
      return {"xdg-open", {path}};
  }
  // Reached only for a value outside the enum, since every enumerator returns above; it falls back
  // to the desktop handler.
  return {"xdg-open", {path}};
}

std::string package_installer_failure(std::uint32_t exit_code) {
  const char* why = nullptr;
  if (exit_code == 126) why = "the authentication was dismissed";
  if (exit_code == 127) why = "not authorised to install packages";
  // Only 126 and 127 are read as pkexec's own codes; for example, 100 gives "apt-get ended with
  // exit code 100".
  if (why) return fmt::format("Failed to install the package: {} (pkexec exit code {})", why, exit_code);
  return fmt::format("Failed to install the package: apt-get ended with exit code {}", exit_code);
}

}  // namespace velloscape::updater
