#include "platform/path_text.hpp"

#include "support/nginx_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velloscape::platform {
namespace {

const std::string names[] = {
    "plain.exe", "Gr\u00fc\u00dfe-\u00e9t\u00e9.msi", "\u65e5\u672c\u8a9e \u0444\u0430\u0439\u043b.exe",
    "emoji-\U0001F3AC.exe", "Bob\u2019s installer.exe",
};

TEST(PathText, TextRoundTripsThroughAPath) {
  for (const auto& name : names) {
    EXPECT_EQ(path_to_utf8(path_from_utf8(name)), name);
  }
  // Invalid UTF-8 from outside still names a path.
  EXPECT_EQ(path_to_utf8(path_from_utf8("a\xFF" "b")), "a\uFFFDb");
}

// The file that the system creates carries the name the text gave, and a
// listing of the folder gives the same text back.
TEST(PathText, NonAsciiNamesReachTheFileSystem) {
  test::TempFolder folder;
  for (const auto& name : names) {
    std::filesystem::path path = folder.path() / path_from_utf8(name);
    std::ofstream(path) << name;
    ASSERT_TRUE(std::filesystem::exists(path)) << name;
  }
  std::size_t found = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    std::string listed = path_to_utf8(entry.path().filename());
    EXPECT_NE(std::find(std::begin(names), std::end(names), listed), std::end(names)) << listed;
    ++found;
  }
  EXPECT_EQ(found, std::size(names));
}

}  // namespace
}  // namespace velloscape::platform
