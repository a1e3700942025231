#pragma once
// Windows only: starting a system program with a command line that the caller
// wrote itself, for programs that read their command line their own way (the
// command interpreter), where the process layer's quoting would not fit.

#include <expected>
#include <string>

namespace velloscape::platform::process {

// Starts `program` from the Windows system folder (never one found first in
// the working folder) with `command_line` passed as it is, without a console
// window, standard handles inherited; not waited for. The error text is
// "program not found" when the system folder has no such program, else the
// system's message with its code.
std::expected<void, std::string> start_system_program(const std::string& program, const std::string& command_line);

}  // namespace velloscape::platform::process
