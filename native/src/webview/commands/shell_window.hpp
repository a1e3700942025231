#pragma once
// The window "main" and its web view as the shell's window, webview and menu
// commands see them. The platform's form is the window itself (GTK on Linux).

#include "webview/commands/desktop.hpp"
#include "webview/commands/geometry.hpp"

#include <optional>
#include <string>

namespace velloscape::webview::commands {

// The editing commands a predefined menu item runs in the web view.
enum class EditCommand { undo, redo, cut, copy, paste, select_all };

class ShellWindow {
 public:
  virtual ~ShellWindow() = default;

  virtual const std::string& label() const = 0;
  virtual std::string title() const = 0;
  virtual std::string theme() const = 0;  // "light" or "dark"

  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual bool is_enabled() const = 0;
  virtual bool is_always_on_top() const = 0;

  virtual double scale_factor() const = 0;
  virtual PhysicalPosition inner_position() const = 0;  // the client area's top-left on the desktop
  virtual PhysicalPosition outer_position() const = 0;  // the frame's top-left on the desktop
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  // The web view inside the window: its top-left relative to the client area
  // (below a menu bar when there is one), and its size.
  virtual PhysicalPosition webview_position() const = 0;
  virtual PhysicalSize webview_size() const = 0;
  // The monitor that holds most of the window, when it is on one.
  virtual std::optional<Monitor> current_monitor() const = 0;

  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
  virtual void toggle_devtools() = 0;
  virtual void run_edit_command(EditCommand command) = 0;
};

}  // namespace velloscape::webview::commands
