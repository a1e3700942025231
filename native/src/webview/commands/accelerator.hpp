#pragma once
// Keyboard shortcuts of menu items, written by the page as modifiers and one
// key joined by "+": "CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl+=". Names are read
// without regard to case; "CmdOrCtrl" is Control outside macOS.

#include <expected>
#include <string>
#include <string_view>

namespace velloscape::webview::commands {

struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  // The key's canonical name: "A".."Z", "0".."9", "F1".."F24", "Space", "Tab",
  // "Enter", "Escape", "Backspace", "Delete", "Insert", "Home", "End",
  // "PageUp", "PageDown", "Up", "Down", "Left", "Right", "Plus", or one of the
  // characters = - , . / ; ' [ ] \ `.
  std::string key;

  bool operator==(const Accelerator&) const = default;
};

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

// The canonical text: "Ctrl+Shift+Alt+Super+Key", only the modifiers set.
std::string to_string(const Accelerator& accelerator);

}  // namespace velloscape::webview::commands
