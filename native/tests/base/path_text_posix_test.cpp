#include "platform/path_text.hpp"

#include <gtest/gtest.h>

namespace velloscape::platform {
namespace {

// POSIX paths are bytes: the text shows them as UTF-8, invalid parts as U+FFFD.
TEST(PathText, InvalidBytesBecomeTheReplacementCharacter) {
  EXPECT_EQ(path_to_utf8("/tmp/Bob\u2019s/x.exe"), "/tmp/Bob\u2019s/x.exe");
  EXPECT_EQ(path_to_utf8("/tmp/a\xFF" "b"), "/tmp/a\uFFFDb");
  EXPECT_EQ(path_to_utf8("/tmp/\xC0\xAF"), "/tmp/\uFFFD\uFFFD");  // overlong "/"
}

}  // namespace
}  // namespace velloscape::platform
