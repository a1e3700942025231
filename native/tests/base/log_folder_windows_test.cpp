#include "platform/log/log_file.hpp"

#include "platform/path_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velloscape::platform::log {
namespace {

// The per-user local application data folder, then the identifier, then "logs".
TEST(LogFolderWindows, UnderLocalAppDataByIdentifier) {
  const char* local = std::getenv("LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  auto folder = log_folder("com.quelbrod.velloscape");
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_EQ(folder->filename(), "logs");
  EXPECT_EQ(folder->parent_path().filename(), "com.quelbrod.velloscape");
  EXPECT_TRUE(std::filesystem::equivalent(folder->parent_path().parent_path(), local));

  // The identifier is UTF-8 text and reaches the file system as such.
  auto other = log_folder("com.example.\u00e9t\u00e9");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(path_to_utf8(other->parent_path().filename()), "com.example.\u00e9t\u00e9");
}

}  // namespace
}  // namespace velloscape::platform::log
