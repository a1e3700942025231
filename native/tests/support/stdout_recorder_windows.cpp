/*
 * Does the same on Windows with a named file in the temporary folder. The file's name comes from
 * the recorder's address, so recorders alive at the same time get different files. The constructor
 * creates it, the destructor removes it, and text reopens it by name on each call.
 */
#include "support/stdout_recorder.hpp"

#include "platform/log/standard_output.hpp"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velloscape::test {

namespace {

std::filesystem::path recording_path(const void* recorder) {
  return std::filesystem::temp_directory_path() /
         ("velloscape-stdout-" + std::to_string(reinterpret_cast<std::uintptr_t>(recorder)) + ".txt");
}

}  // namespace

StdoutRecorder::StdoutRecorder() {
  // _O_TRUNC empties a file left by an earlier recorder at the same address.
  file_ = ::_wopen(recording_path(this).c_str(), _O_BINARY | _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
  if (file_ < 0) throw std::runtime_error("cannot create the recording of standard output");
  std::fflush(stdout);
  platform::log::flush_standard_output();  // earlier lines are not ours
  saved_ = ::_dup(1);
  ::_dup2(file_, 1);
}

StdoutRecorder::~StdoutRecorder() {
  stop();
  ::_close(file_);
  std::error_code ignored;
  // Errors are ignored: a throwing remove in the destructor, which is implicitly noexcept, would
  // end the program.
  std::filesystem::remove(recording_path(this), ignored);
}

void StdoutRecorder::stop() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  platform::log::flush_standard_output();
  ::_dup2(saved_, 1);
  ::_close(saved_);
  saved_ = -1;
}

std::string StdoutRecorder::text() const {
  std::fflush(stdout);
  // Diagnostic lines go out through a writer thread: wait until it is done.
  if (saved_ >= 0) platform::log::flush_standard_output();
  std::ifstream in(recording_path(this), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velloscape::test
