#pragma once
#include <string>
#include <vector>

namespace velloscape::test {

struct ProgramResult {
  int exit_code = -1;  // -1 when it could not start or did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs a program found on PATH with these arguments (no shell) and waits for
// it, collecting its standard output and error.
ProgramResult run_program(const std::vector<std::string>& args);

}  // namespace velloscape::test
