#pragma once
// What the program asks of its own process at start: the environment its
// children inherit, its command line, and how a vanished peer is reported.

#include <expected>
#include <string>
#include <vector>

namespace velloscape::platform {

// A write to a pipe or socket whose reader went away becomes an error at the
// write, never a signal that ends the process (Windows has no such signal).
void ignore_broken_pipe_signals();

// Sets a variable of this process's environment, replacing any inherited
// value; every program started later inherits it. The error is the system's
// message with its code.
std::expected<void, std::string> set_environment_variable(const std::string& name, const std::string& value);

// The process's command-line arguments as the system split them, the
// program's path first, as UTF-8 text (on Windows, UTF-16 without a Unicode
// form becomes U+FFFD).
std::vector<std::string> process_arguments();

}  // namespace velloscape::platform
