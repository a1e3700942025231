#include "platform/process/command_line.hpp"

namespace velloscape::platform::process {

namespace {

void append_argument(std::string& line, const std::string& arg, bool always_quote) {
  bool quote = always_quote || arg.empty() || arg.find_first_of(" \t") != std::string::npos;
  if (quote) line += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') line.append(backslashes + 1, '\\');  // double the run, then escape the quote
      backslashes = 0;
    }
    line += c;
  }
  if (quote) {
    line.append(backslashes, '\\');  // the closing quote must not be escaped by a trailing run
    line += '"';
  }
}

}  // namespace

std::string windows_command_line(const std::string& program, const std::vector<std::string>& args) {
  std::string line;
  append_argument(line, program, true);
  for (const auto& arg : args) {
    line += ' ';
    append_argument(line, arg, false);
  }
  return line;
}

}  // namespace velloscape::platform::process
