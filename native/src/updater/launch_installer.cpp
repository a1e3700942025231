/*
 * Ends the whole process once an installer is under way, so the update path comes back to its
 * caller only with a failure.
 */
#include "updater/launch_installer.hpp"

#include "platform/diagnostic.hpp"
#include "platform/log/standard_output.hpp"

#include <cstdio>
#include <cstdlib>

namespace velloscape::updater {

void end_after_installer_start() {
  platform::print_diagnostic_line("[UPDATER] Installer spawned. Exiting client application.");
  // At once: no static destructors while other threads still run.
  std::fflush(stdout);
  // std::_Exit does not flush stdio buffers, so stdout and the log's standard output are flushed
  // first, the latter given at most one second.
  platform::log::flush_standard_output(std::chrono::seconds(1));
  std::_Exit(0);
}

UpdateFailure launch_installer(const std::filesystem::path& target) {
  auto started = start_installer(target);
  if (!started) return UpdateFailure{std::move(started.error())};
  end_after_installer_start();
}

}  // namespace velloscape::updater
