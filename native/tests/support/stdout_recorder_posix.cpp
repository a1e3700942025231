/*
 * Redirects descriptor 1 into an anonymous temporary file. The constructor saves the old
 * descriptor with dup and points 1 at the file, and stop puts it back. text reads from offset 0
 * with pread, which leaves the shared file offset that writes use where it is.
 */
#include "support/stdout_recorder.hpp"

#include "platform/log/standard_output.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

namespace velloscape::test {

StdoutRecorder::StdoutRecorder() {
  char name[] = "/tmp/velloscape-stdout-XXXXXX";
  file_ = ::mkstemp(name);
  if (file_ < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(name);
  std::fflush(stdout);
  platform::log::flush_standard_output();  // earlier lines are not ours
  saved_ = ::dup(STDOUT_FILENO);
  ::dup2(file_, STDOUT_FILENO);
}

StdoutRecorder::~StdoutRecorder() {
  stop();
  ::close(file_);
}

void StdoutRecorder::stop() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  platform::log::flush_standard_output();
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
  saved_ = -1;
}

std::string StdoutRecorder::text() const {
  std::fflush(stdout);
  // Diagnostic lines go out through a writer thread: wait until it is done.
  if (saved_ >= 0) platform::log::flush_standard_output();
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    ssize_t got = ::pread(file_, buffer, sizeof buffer, at);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

}  // namespace velloscape::test
