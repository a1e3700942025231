#pragma once
// How a downloaded installer is started on Linux, decided from its name and its
// first bytes. Platform-neutral, so the decision is checked on every platform.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velloscape::updater {

enum class LinuxInstallWay {
  // A Debian package: the system's package installer, elevated.
  package_installer,
  // A program (an AppImage, an ELF executable or a "#!" script): made executable
  // for its owner and started directly.
  direct_start,
  // Anything else: the desktop's handler for the file.
  desktop_handler,
};

// The bytes read from the start of the file that `linux_install_way` looks at.
inline constexpr std::size_t INSTALLER_HEADER_BYTES = 4;

// ".deb" (an exact, case-sensitive suffix) goes to the package installer;
// ".AppImage", or a file whose first bytes are an ELF header or "#!", is
// started directly; anything else goes to the desktop's handler.
LinuxInstallWay linux_install_way(std::string_view installer, std::string_view first_bytes);

// The program and arguments that start the installer at `path` the given way:
// `pkexec apt-get install -y --reinstall <path>`, `<path>` alone, or
// `xdg-open <path>`. The path is always one argument of its own.
struct ProgramCall {
  std::string program;
  std::vector<std::string> args;
};
ProgramCall linux_install_call(LinuxInstallWay way, const std::string& path);

// The command's answer when the package installer ran but did not install the
// package: pkexec's own codes for a dismissed or refused authentication, else
// apt-get's exit code.
std::string package_installer_failure(std::uint32_t exit_code);

}  // namespace velloscape::updater
