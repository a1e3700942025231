#include "updater/launch_installer.hpp"

#include "platform/diagnostic.hpp"
#include "updater/powershell_command.hpp"

#include <cstdio>
#include <cstdlib>

namespace velloscape::updater {

std::expected<void, std::string> start_installer(const std::string& installer, const StartProgram& start) {
  if (has_suffix(installer, ".exe")) {
    auto direct = start(installer, {});
    if (direct) {
      platform::print_diagnostic_line("[UPDATER] Installer spawned directly (non-elevated).");
      return {};
    }
    if (direct.error().os_code != ERROR_ELEVATION_REQUIRED_CODE)
      return std::unexpected("Failed to spawn installer: " + direct.error().text);
    platform::print_diagnostic_line(
        "[UPDATER] Direct spawn failed with elevation error (740). Retrying with Verb RunAs...");
    auto elevated = start("powershell", powershell_arguments(elevated_start_command(installer)));
    if (!elevated) return std::unexpected("Failed to spawn elevated installer: " + elevated.error().text);
    return {};
  }
  std::string command = has_suffix(installer, ".msi") ? windows_installer_command(installer)
                                                      : elevated_start_command(installer);
  auto started = start("powershell", powershell_arguments(command));
  if (!started) return std::unexpected("Failed to spawn installer: " + started.error().text);
  return {};
}

std::string launch_installer(const std::filesystem::path& target) {
  auto started = start_installer(installer_text(target), &platform::process::spawn_detached);
  if (!started) return started.error();
  platform::print_diagnostic_line("[UPDATER] Installer spawned. Exiting client application.");
  // At once: no static destructors while other threads still run.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace velloscape::updater
