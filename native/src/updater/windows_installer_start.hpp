#pragma once
// How an installer is started on Windows: the choice of program and the
// PowerShell texts. Platform-neutral (the process start is handed in), so the
// decisions are checked on every platform.
#include "platform/process/process.hpp"

#include <expected>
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
std::expected<void, std::string> start_windows_installer(const std::string& installer, const StartProgram& start);

}  // namespace velloscape::updater
