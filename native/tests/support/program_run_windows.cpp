#include "support/program_run.hpp"

#include "support/unix_bridge_windows.hpp"

namespace velloscape::test {

// The tools the tests run (curl, ffmpeg) are the Linux machine's, reached
// through Wine; Windows paths among the arguments are handed over as Unix paths.
ProgramResult run_program(const std::vector<std::string>& args) {
  UnixRun run = run_unix_program(args);
  return {run.exit_code, std::move(run.out), std::move(run.err)};
}

}  // namespace velloscape::test
