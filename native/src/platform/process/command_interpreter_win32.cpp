/*
 * Wraps a command line so that cmd runs it and then exits.
 */
#include "platform/process/command_interpreter.hpp"

namespace velloscape::platform::process {

ProgramCall through_command_interpreter(std::string command_line) {
  return {"cmd", {"/C", std::move(command_line)}};
}

}  // namespace velloscape::platform::process
