/*
 * On Windows, hands the installer path as UTF-8 to the platform-neutral Windows start logic, with
 * the process layer's detached start as the way to run programs.
 */
#include "platform/path_text.hpp"
#include "platform/process/process.hpp"
#include "updater/launch_installer.hpp"
#include "updater/windows_installer_start.hpp"

namespace velloscape::updater {

std::expected<void, std::string> start_installer(const std::filesystem::path& target) {
  return start_windows_installer(platform::path_to_utf8(target), &platform::process::spawn_detached);
}

}  // namespace velloscape::updater
