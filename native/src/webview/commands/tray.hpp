#pragma once
// Tray icons: an icon in the desktop's status area with a tooltip, a title, a
// menu and its visibility. The platform's form speaks the desktop's protocol
// (the status-notifier protocol through Ayatana AppIndicator on Linux).

#include "webview/commands/image.hpp"
#include "webview/commands/menu_model.hpp"
#include "webview/commands/resource_table.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velloscape::webview::commands {

struct TrayOptions {
  std::string id;
  std::shared_ptr<Image> icon;  // none: the application's icon
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  std::shared_ptr<MenuNode> menu;
  bool visible = true;
  bool show_menu_on_left_click = true;
  std::optional<std::string> temp_dir;  // where icon files are written for the desktop to read
};

// One icon on the desktop; it goes away with the object.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual std::expected<void, std::string> set_icon(std::shared_ptr<Image> icon) = 0;
  virtual void set_tooltip(std::optional<std::string> tooltip) = 0;
  virtual void set_title(std::optional<std::string> title) = 0;
  virtual void set_menu(std::shared_ptr<MenuNode> menu) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void set_show_menu_on_left_click(bool show) = 0;
  virtual std::expected<void, std::string> set_temp_dir(std::optional<std::string> path) = 0;
  // Its menu changed: rebuild it.
  virtual void menus_changed() = 0;
};

// How a tray icon reports the user's clicks and scrolls; `kind` is "click" or
// "scroll", `details` the event's other fields.
using TrayEventSink = std::function<void(std::string_view kind, nlohmann::json details)>;

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  using Created = std::function<void(std::expected<std::unique_ptr<TrayIcon>, std::string>)>;
  // Creates an icon, or fails when the desktop shows none; answers through
  // `done` on the main thread, possibly later.
  virtual void create(TrayOptions options, TrayEventSink events, Created done) = 0;
};

// The table's entry for a tray icon.
class TrayResource final : public Resource {
 public:
  TrayResource(std::string id, std::unique_ptr<TrayIcon> icon)
      : id(std::move(id)), icon(std::move(icon)) {}
  std::string_view kind() const override { return "tray icon"; }
  std::string id;
  std::unique_ptr<TrayIcon> icon;
};

}  // namespace velloscape::webview::commands
