#pragma once
#include "platform/process/process.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velloscape::updater {

// Starts a program without waiting for it (the process layer's detached start).
using StartProgram = std::function<std::expected<void, platform::process::StartError>(
    const std::string& program, const std::vector<std::string>& args)>;

// Windows' refusal to start a program that needs elevation.
inline constexpr int ERROR_ELEVATION_REQUIRED_CODE = 740;

// Starts the installer: an ".exe" directly (and through PowerShell's elevated
// start when Windows refuses for want of elevation), an ".msi" through msiexec
// by PowerShell, anything else by PowerShell's elevated start. Prints the
// "[UPDATER]" lines of the attempts. Returns once a program runs, or the error
// text of the failed start.
std::expected<void, std::string> start_installer(const std::string& installer, const StartProgram& start);

// The installer file's path as text; a part of it without a Unicode form
// becomes U+FFFD.
std::string installer_text(const std::filesystem::path& target);

// Starts the installer and, once a program runs, prints the exit line and ends
// the whole process at once with exit code 0. Returns only on failure, with the
// command's error text.
std::string launch_installer(const std::filesystem::path& target);

}  // namespace velloscape::updater
