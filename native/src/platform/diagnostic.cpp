/*
 * Joins the line and its line feed in one buffer, so standard output receives them in one write.
 */
#include "platform/diagnostic.hpp"

#include "platform/log/standard_output.hpp"

#include <string>

namespace velloscape::platform {

void print_diagnostic_line(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  log::write_to_standard_output(text);
}

}  // namespace velloscape::platform
