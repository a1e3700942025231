/*
 * Picks and runs the Windows installer start through the start function handed in, so the choice
 * needs no real process start to be checked.
 */
#include "updater/windows_installer_start.hpp"

#include "platform/diagnostic.hpp"
#include "updater/powershell_command.hpp"

namespace velloscape::updater {

std::expected<void, std::string> start_windows_installer(const std::string& installer, const StartProgram& start) {
  if (has_suffix(installer, ".exe")) {
    auto direct = start(installer, {});
    if (direct) {
      platform::print_diagnostic_line("[UPDATER] Installer spawned directly (non-elevated).");
      return {};
    }
    // Any failure other than code 740 is final; only the refusal for want of elevation leads to
    // the PowerShell retry.
    if (direct.error().os_code != ERROR_ELEVATION_REQUIRED_CODE)
      return std::unexpected("Failed to spawn installer: " + direct.error().text);
    platform::print_diagnostic_line(
        "[UPDATER] Direct spawn failed with elevation error (740). Retrying with Verb RunAs...");
    auto elevated = start("powershell", powershell_arguments(elevated_start_command(installer)));
    if (!elevated) return std::unexpected("Failed to spawn elevated installer: " + elevated.error().text);
    // The elevated retry prints no success line, unlike the direct start.
    return {};
  }
  // Suffixes are case-sensitive, so "SETUP.EXE" or "x.MSI" takes the plain elevated Start-Process
  // path.
  std::string command = has_suffix(installer, ".msi") ? windows_installer_command(installer)
                                                      : elevated_start_command(installer);
  auto started = start("powershell", powershell_arguments(command));
  if (!started) return std::unexpected("Failed to spawn installer: " + started.error().text);
  return {};
}

}  // namespace velloscape::updater
