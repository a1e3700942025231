#pragma once
// What the GTK menus need of the window they show over and in.

#include <gtk/gtk.h>

namespace velloscape::webview::gtk {

// The window the menus show over and in: the window "main" (MainWindow).
class MenuWindow {
 public:
  virtual ~MenuWindow() = default;
  virtual GtkWindow* window() const = 0;
  // The web view, whose corner a popup's position counts from.
  virtual GtkWidget* view_widget() const = 0;
  // Shows `bar` above the web view in place of the one before (null: none);
  // the window takes `accelerators` for the bar's shortcuts.
  virtual void set_menu_bar(GtkWidget* bar, GtkAccelGroup* accelerators) = 0;
};

}  // namespace velloscape::webview::gtk
