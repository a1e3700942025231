#pragma once
// Small file helpers of the log file tests.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velloscape::platform::log::test_files {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A line of exactly n bytes, its line end included.
inline std::string line_of(std::size_t n, char fill) { return std::string(n - 1, fill) + "\n"; }

}  // namespace velloscape::platform::log::test_files
