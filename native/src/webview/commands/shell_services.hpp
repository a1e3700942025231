#pragma once
// What the shell's own commands work on: the application, the resource table,
// the window and the platform's forms of the display, images, menus and tray.
// Commands run on the main thread, so none of it is locked.

#include "webview/app.hpp"
#include "webview/commands/desktop.hpp"
#include "webview/commands/image.hpp"
#include "webview/commands/menu_presenter.hpp"
#include "webview/commands/resource_table.hpp"
#include "webview/commands/shell_window.hpp"
#include "webview/commands/tray.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velloscape::webview::commands {

// Events the shell sends the page.
inline constexpr std::string_view menu_activated_event = "menu://activated";
inline constexpr std::string_view tray_click_event = "tray://click";
inline constexpr std::string_view tray_scroll_event = "tray://scroll";
inline constexpr std::string_view focus_changed_event = "app://focus-changed";
inline constexpr std::string_view window_state_changed_event = "app://window-state-changed";
inline constexpr std::string_view scale_factor_changed_event = "app://scale-factor-changed";
inline constexpr std::string_view monitors_changed_event = "app://monitors-changed";

// The app-level events "plugin:app|register_listener" accepts.
inline constexpr std::array<std::string_view, 4> app_events = {
    focus_changed_event, window_state_changed_event, scale_factor_changed_event,
    monitors_changed_event};

struct ShellServices {
  explicit ShellServices(App& app) : app(app) {}

  App& app;
  ResourceTable resources;
  // The window "main", or null before it exists and after it closed.
  std::function<ShellWindow*()> window;
  // The page's event listeners (the same list "plugin:event|listen" fills);
  // adding is refused when the list is full (the page's text).
  std::function<std::expected<void, std::string>(std::string_view event, std::int64_t handler)>
      add_listener;
  std::function<void(std::string_view event, std::int64_t handler)> remove_listener;
  // The running executable's path, when the system tells it.
  std::function<std::optional<std::string>()> executable_path;

  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<ImageCodec> images;
  // What the pixels of live images may take together.
  ImageBudget image_budget;
  std::unique_ptr<MenuPresenter> menus;
  std::unique_ptr<TrayHost> tray;

  // A menu changed: the window's menu bar and every tray menu are rebuilt.
  void menus_changed();
  // The user activated an item: a check item flips, a predefined item runs its
  // action, and the page hears "menu://activated".
  void activate(MenuNode& item);
};

}  // namespace velloscape::webview::commands
