#pragma once
// The Windows command line for a program and its arguments. Windows hands a
// program one string; the program's C run time splits it again, so each
// argument is written so that it splits back into exactly itself.
#include <string>
#include <vector>

namespace velloscape::platform::process {

// The program name in double quotes, then each argument after one blank. An
// argument is quoted when it is empty or holds a blank or a tab; a double quote
// is written as a backslash and the quote, and the backslashes before a double
// quote, or before the closing quote, are doubled.
std::string windows_command_line(const std::string& program, const std::vector<std::string>& args);

}  // namespace velloscape::platform::process
