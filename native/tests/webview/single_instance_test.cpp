#include "platform/webview/single_instance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velloscape::platform::webview {
namespace {

TEST(HandoffText, BuildsAndSplits) {
  struct Case {
    std::string folder;
    std::vector<std::string> arguments;
    std::string text;
    Handoff split;  // what the receiver makes of it
  } cases[] = {
      {"/home/u", {"/usr/bin/velloscape", "velloscape://play?x=1"},
       "/home/u|/usr/bin/velloscape|velloscape://play?x=1",
       {"/home/u", {"/usr/bin/velloscape", "velloscape://play?x=1"}}},
      // A "|" inside an argument is indistinguishable from a separator.
      {"/w", {"/p", "a|b"}, "/w|/p|a|b", {"/w", {"/p", "a", "b"}}},
      {"", {"/p"}, "|/p", {"", {"/p"}}},
      {"/w", {}, "/w|", {"/w", {""}}},
      // An unreadable or non-UTF-8 folder goes empty; bad argument bytes become U+FFFD.
      {"/bad\xff", {"/p", "x\xffy"}, "|/p|x\xEF\xBF\xBDy", {"", {"/p", "x\xEF\xBF\xBDy"}}},
  };
  for (const auto& c : cases) {
    std::string text = build_handoff_text(c.folder, c.arguments);
    EXPECT_EQ(text, c.text);
    Handoff handoff = split_handoff_text(text + std::string(1, '\0') + "ignored");
    EXPECT_EQ(handoff.working_folder, c.split.working_folder) << c.text;
    EXPECT_EQ(handoff.arguments, c.split.arguments) << c.text;
  }
  Handoff bare = split_handoff_text("only");
  EXPECT_EQ(bare.working_folder, "only");
  EXPECT_TRUE(bare.arguments.empty());
}

}  // namespace
}  // namespace velloscape::platform::webview
