#pragma once
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velloscape::updater {

// The installer file being written. Every call blocks: it is used on the
// blocking pool only. Error texts are the system's message with its code
// ("Permission denied (os error 13)").
class UpdateFile {
 public:
  // Opens the path for writing, created if absent and truncated if present.
  static std::expected<std::unique_ptr<UpdateFile>, std::string> create(const std::filesystem::path& path);
  ~UpdateFile();
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;

  // Writes all of the bytes.
  std::expected<void, std::string> write_all(std::string_view bytes);

  struct Handle;

 private:
  explicit UpdateFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace velloscape::updater
