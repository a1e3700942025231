#pragma once
// The rotating log file and the sink that writes every record to standard
// output and to that file.

#include "platform/log/log.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velloscape::platform::log {

// Size at which the file is deleted and begun anew (only one file is kept).
inline constexpr std::uint64_t max_log_file_size = 40000;

// One log file, opened for appending. A line that would take a non-empty file
// past the limit first deletes the file and starts a new one; a line longer
// than the limit is written whole into an empty file. Bytes that could not be
// written stay pending and go out in front of the next line.
class LogFile {
 public:
  // Opens (creating) the file, reads its size and begins it anew when it
  // already holds max_size bytes or more. The error is the system's text.
  static std::expected<std::unique_ptr<LogFile>, std::string> open(
      std::filesystem::path path, std::uint64_t max_size = max_log_file_size);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends one complete line (its line end included). On failure the bytes
  // stay pending and the error text is returned.
  std::expected<void, std::string> write_line(std::string_view line);

  std::uint64_t size() const;
  std::size_t pending_bytes() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  LogFile(std::filesystem::path path, std::uint64_t max_size);
  std::expected<void, std::string> open_file();
  std::expected<void, std::string> rotate();
  std::expected<void, std::string> flush_pending();

  std::filesystem::path path_;
  std::uint64_t max_size_;
  mutable std::mutex mutex_;  // guards everything below
  void* file_ = nullptr;  // std::FILE*, kept out of the header
  std::uint64_t size_ = 0;
  std::string pending_;
};

// "Velloscape" -> "Velloscape.log"; a name with a dot has the part after its
// last dot replaced by "log".
std::string log_file_name(std::string_view product_name);

// The folder that holds the log file: the per-user local data folder, then the
// identifier, then "logs". Linux: $XDG_DATA_HOME, else ~/.local/share.
std::expected<std::filesystem::path, std::string> log_folder(std::string_view identifier);

// Writes every record, formatted once, to standard output (queued, never
// blocking) and then to the file under its lock. A failed file write is
// reported on standard error ("Error performing logging.") and retried with the
// next line.
class FileSink final : public Sink {
 public:
  explicit FileSink(std::unique_ptr<LogFile> file);
  void write(Level level, std::string_view target, std::string_view message) override;

 private:
  std::unique_ptr<LogFile> file_;
};

}  // namespace velloscape::platform::log
