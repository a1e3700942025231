#include "webview/single_instance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velloscape::webview {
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

// A launch with more arguments than a hand-off carries still hands off: the
// arguments that would pass the limit are left out, whole, from the first that
// does not fit; the running instance reads none of them anyway.
TEST(HandoffText, StaysBelowTheLimit) {
  const std::string big(300 * 1024, 'a');
  const std::vector<std::string> arguments = {"/usr/bin/velloscape", big, big, big, "last", big};
  std::string text = build_handoff_text("/w", arguments);
  EXPECT_LT(text.size(), max_handoff_bytes);
  EXPECT_EQ(text, "/w|/usr/bin/velloscape|" + big + "|" + big + "|" + big + "|last");
  Handoff handoff = split_handoff_text(text);
  EXPECT_EQ(handoff.arguments.size(), 5u);

  // One argument too large for any hand-off is left out with all after it.
  std::string huge(max_handoff_bytes, 'b');
  EXPECT_EQ(build_handoff_text("/w", std::vector<std::string>{"/p", huge, "x"}), "/w|/p");
  // A text that fills the room exactly still fits with its NUL.
  std::string exact(max_handoff_bytes - 1 - std::string("/w|/p|").size(), 'c');
  EXPECT_EQ(build_handoff_text("/w", std::vector<std::string>{"/p", exact}).size(),
            max_handoff_bytes - 1);
  // So does a working folder too long for it: it goes empty.
  EXPECT_EQ(build_handoff_text(huge, std::vector<std::string>{"/p"}), "|/p");
}

}  // namespace
}  // namespace velloscape::webview
