/*
 * Splits the recorded text at line feeds. Text after the last line feed, a line not yet ended, is
 * left out.
 */
#include "support/stdout_recorder.hpp"

namespace velloscape::test {

std::vector<std::string> StdoutRecorder::lines() const {
  std::vector<std::string> lines;
  std::string all = text();
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(all.substr(start, end - start));
  }
  return lines;
}

}  // namespace velloscape::test
