#pragma once
#include "updater/update_failure.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace velloscape::updater {

// Starts the installer file the way this platform starts one (Windows: see
// windows_installer_start.hpp; Linux: see linux_install_way.hpp) and prints the
// "[UPDATER]" lines of the attempts. Returns once the installer is under way,
// or the error text of the failed start. Blocks: call it on the blocking pool.
std::expected<void, std::string> start_installer(const std::filesystem::path& target);

// Prints the exit line and ends the whole process at once with exit code 0.
[[noreturn]] void end_after_installer_start();

// Starts the installer and, once it is under way, ends the process with
// `end_after_installer_start`. Returns only on failure. Blocks: call it on the
// blocking pool.
UpdateFailure launch_installer(const std::filesystem::path& target);

}  // namespace velloscape::updater
