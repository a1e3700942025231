#pragma once
// Sends everything written to file descriptor 1 into a private file while the
// object lives, so tests can read the diagnostic lines a piece of code printed.
#include <string>
#include <vector>

namespace velloscape::test {

class StdoutRecorder {
 public:
  StdoutRecorder();
  ~StdoutRecorder();  // puts the former standard output back
  StdoutRecorder(const StdoutRecorder&) = delete;
  StdoutRecorder& operator=(const StdoutRecorder&) = delete;

  // Puts the former standard output back (so test failures show again); the
  // recorded text stays readable.
  void stop();
  std::string text() const;               // everything written so far
  std::vector<std::string> lines() const;  // the same, split at line feeds

 private:
  int saved_ = -1;
  int file_ = -1;
};

}  // namespace velloscape::test
