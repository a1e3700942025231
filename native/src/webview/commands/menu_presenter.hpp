#pragma once
// Shows the page's menus natively: as a context menu over the window and as
// the window's menu bar. The platform's form builds toolkit menus from the
// model (GTK on Linux) and rebuilds what is shown when a menu changes.

#include "webview/argument_reader.hpp"
#include "webview/commands/menu_model.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace velloscape::webview::commands {

class MenuPresenter {
 public:
  virtual ~MenuPresenter() = default;
  // Opens `menu` over the window at `position` (the page's CSS pixels from the
  // web view's top-left corner), or at the pointer; returns once it is open.
  virtual std::expected<void, std::string> popup(std::shared_ptr<MenuNode> menu,
                                                 std::optional<PointArgument> position) = 0;
  // Shows `menu` as a menu bar above the web view; nothing removes the bar.
  virtual std::expected<void, std::string> set_window_menu(std::shared_ptr<MenuNode> menu) = 0;
  virtual std::shared_ptr<MenuNode> window_menu() const = 0;
  // Some menu changed: what is shown is rebuilt once the current event is done.
  virtual void menus_changed() = 0;
};

}  // namespace velloscape::webview::commands
