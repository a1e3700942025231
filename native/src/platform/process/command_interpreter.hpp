#pragma once
#include <string>
#include <vector>

namespace velloscape::platform::process {

// A program and its arguments, as RunningProgram::start and the other starts take them.
struct ProgramCall {
  std::string program;
  std::vector<std::string> args;
};

// The system's command interpreter running one command line, which it reads
// and searches for programs its own way: "cmd" "/C" <line> on Windows,
// "sh" "-c" <line> elsewhere.
ProgramCall through_command_interpreter(std::string command_line);

}  // namespace velloscape::platform::process
