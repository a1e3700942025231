/*
 * Checks the canonical text parse_accelerator gives for accepted shortcuts and the error text it
 * gives for refused ones. Modifier aliases map to Ctrl, Alt and Super, repeated modifiers
 * collapse, and names are case-insensitive. Key aliases become a single spelling. The last part
 * must be a key and every earlier part a modifier, and function keys run from F1 to F24 without
 * leading zeros.
 */
#include "webview/commands/accelerator.hpp"

#include <gtest/gtest.h>

namespace velloscape::webview::commands {
namespace {

TEST(Accelerator, ReadsModifiersAndOneKey) {
  struct Case {
    const char* text;
    const char* canonical;  // or the error text
  } cases[] = {
      {"CmdOrCtrl+Shift+S", "Ctrl+Shift+S"},
      {"ctrl+q", "Ctrl+Q"},
      {"Alt+F4", "Alt+F4"},
      {"Option+Command+F24", "Alt+Super+F24"},
      {"Super+Meta+space", "Super+Space"},
      {"Ctrl+=", "Ctrl+="},
      {"Ctrl+Plus", "Ctrl+Plus"},
      {"Ctrl+minus", "Ctrl+-"},
      {"Shift+ArrowUp", "Shift+Up"},
      {"Return", "Enter"},
      {"esc", "Escape"},
      {"Ctrl+Shift+Ctrl+7", "Ctrl+Shift+7"},
      {"PageDown", "PageDown"},
      {"", "invalid accelerator ``: it names no key"},
      {"Ctrl+", "invalid accelerator `Ctrl+`: it names no key"},
      {"Ctrl++", "invalid accelerator `Ctrl++`: an empty part between two \"+\""},
      {"Hyper+A", "invalid accelerator `Hyper+A`: unknown modifier `Hyper`"},
      {"Ctrl+Banana", "invalid accelerator `Ctrl+Banana`: unknown key `Banana`"},
      {"F0", "invalid accelerator `F0`: unknown key `F0`"},
      {"F25", "invalid accelerator `F25`: unknown key `F25`"},
      {"F01", "invalid accelerator `F01`: unknown key `F01`"},
      {"Ctrl+A+B", "invalid accelerator `Ctrl+A+B`: unknown modifier `A`"},
      {"Ctrl+\xC3\xA9", "invalid accelerator `Ctrl+\xC3\xA9`: unknown key `\xC3\xA9`"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    // One column holds either result, so to_string of the parse is compared on success and the
    // error text otherwise.
    EXPECT_EQ(parsed ? to_string(*parsed) : parsed.error(), c.canonical) << c.text;
  }
}

}  // namespace
}  // namespace velloscape::webview::commands
