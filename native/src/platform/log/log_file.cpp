/*
 * Keeps one size-capped log file. open creates or appends, and begins anew a file already at the
 * cap. write_line queues a line and flush_pending writes it, first deleting and reopening the file
 * when the line would take a non-empty file past the cap. The public methods take the mutex; the
 * private helpers run only under it. FileSink formats each record once and sends it to standard
 * output, then to the file.
 */
#include "platform/log/log_file.hpp"

#include "platform/log/log_line.hpp"
#include "platform/log/standard_output.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace velloscape::platform::log {

namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

// Not inherited ("N", "e"): the web processes and the programs we start must
// not hold the log open for writing.
std::FILE* open_for_append(const std::filesystem::path& path) {
#ifdef _WIN32
  return ::_wfopen(path.c_str(), L"abN");
#else
  return std::fopen(path.c_str(), "abe");
#endif
}

}  // namespace

LogFile::LogFile(std::filesystem::path path, std::uint64_t max_size)
    : path_(std::move(path)), max_size_(max_size) {}

LogFile::~LogFile() {
  if (file_) std::fclose(static_cast<std::FILE*>(file_));
}

std::expected<std::unique_ptr<LogFile>, std::string> LogFile::open(std::filesystem::path path,
                                                                   std::uint64_t max_size) {
  // Plain new, because the constructor is private and make_unique could not reach it.
  std::unique_ptr<LogFile> file(new LogFile(std::move(path), max_size));
  std::lock_guard lock(file->mutex_);
  if (auto opened = file->open_file(); !opened) return std::unexpected(opened.error());
  // A file that an earlier run left at or past the cap (40000 bytes or more by default) is begun
  // anew before the first line.
  if (file->size_ >= file->max_size_) {
    if (auto rotated = file->rotate(); !rotated) return std::unexpected(rotated.error());
  }
  return file;
}

std::expected<void, std::string> LogFile::open_file() {
  std::FILE* file = open_for_append(path_);
  if (!file) return std::unexpected(system_error_text(errno));
  // Unbuffered: each line is one write, and a failed write leaves nothing
  // hidden in a buffer; the pending bytes are the only copy.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::error_code error;
  // The size is read by path once the file is open. On error the handle is closed and file_ stays
  // null, so the next write_line tries to open it again.
  std::uint64_t size = std::filesystem::file_size(path_, error);
  if (error) {
    std::fclose(file);
    return std::unexpected(error.message());
  }
  file_ = file;
  size_ = size;
  return {};
}

std::expected<void, std::string> LogFile::rotate() {
  if (file_) {
    std::fclose(static_cast<std::FILE*>(file_));
    file_ = nullptr;
  }
  std::error_code error;
  // Deleting rather than renaming keeps a single file. On failure file_ stays null and the next
  // flush reopens and retries.
  std::filesystem::remove(path_, error);
  if (error) return std::unexpected(error.message());
  return open_file();
}

std::expected<void, std::string> LogFile::flush_pending() {
  if (!file_) {
    if (auto opened = open_file(); !opened) return opened;
  }
  // The size_ != 0 test lets a line longer than the cap go whole into an empty file instead of
  // rotating on every write. Example: cap 40000, size 39990, 20 bytes pending gives 40010 > 40000,
  // so the file is rotated first.
  if (size_ != 0 && size_ + pending_.size() > max_size_) {
    if (auto rotated = rotate(); !rotated) return rotated;
  }
  while (!pending_.empty()) {
    std::size_t written =
        std::fwrite(pending_.data(), 1, pending_.size(), static_cast<std::FILE*>(file_));
    // Bytes that did reach the file are not written again.
    size_ += written;
    pending_.erase(0, written);
    // After a short write, errno is saved before clearerr resets the stream's indicators. The
    // unwritten tail stays in pending_ and goes out ahead of the next line.
    if (!pending_.empty()) {
      int error = errno;
      std::clearerr(static_cast<std::FILE*>(file_));
      return std::unexpected(system_error_text(error));
    }
  }
  return {};
}

std::expected<void, std::string> LogFile::write_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  pending_.append(line);
  return flush_pending();
}

std::uint64_t LogFile::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

std::size_t LogFile::pending_bytes() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

// Only the last dot counts: "a.b.c" becomes "a.b.log".
std::string log_file_name(std::string_view product_name) {
  std::string name(product_name);
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name + ".log";
}

FileSink::FileSink(std::unique_ptr<LogFile> file) : file_(std::move(file)) {}

void FileSink::write(Level level, std::string_view target, std::string_view message) {
  std::string line = format_line(std::chrono::system_clock::now(), level, target, message);
  write_to_standard_output(line);
  // A failed line stays pending in the LogFile and is retried with the next record. The failure is
  // reported on standard error rather than through the log.
  if (auto written = file_->write_line(line); !written) {
    std::string report = fmt::format(
        "Error performing logging.\n\tattempted to log: {}\n\trecord: level {}, target {}\n"
        "\tlogging error: {}\n",
        message, level_name(level), target, written.error());
    write_to_standard_error(report);
  }
}

}  // namespace velloscape::platform::log
