#pragma once
// Windows tests run under Wine, on a Linux machine: what a test needs of the
// Linux side (nginx, curl, ffmpeg) is started through Wine's bridge to Unix
// programs, with Windows paths handed over as the Unix paths Wine maps them to.

#include <filesystem>
#include <string>
#include <vector>

namespace velloscape::test {

// Whether this process runs under Wine rather than on Windows.
bool under_wine();

// The Unix path that Wine maps a Windows path to.
std::string unix_path(const std::filesystem::path& path);

// The text with every absolute Windows path in it ("C:\..." up to a blank, a
// semicolon or a quote) replaced by its Unix path.
std::string with_unix_paths(const std::string& text);

struct UnixRun {
  int exit_code = -1;  // -1 when it could not start or did not end in time
  std::string out;
  std::string err;
};

// Runs a Unix program (found on the usual Unix search path) with these
// arguments, standard input from /dev/null, and waits for its end.
UnixRun run_unix_program(const std::vector<std::string>& args);

// Starts a Unix program without waiting; it runs until it ends by itself.
void start_unix_program(const std::vector<std::string>& args);

}  // namespace velloscape::test
