// The window "main" as the shell's window and webview commands see it. Sizes
// and positions are physical pixels, as the page's devicePixelRatio expects.
#include "platform/ascii.hpp"
#include "webview/gtk/command_forms.hpp"
#include "webview/gtk/main_window.hpp"

namespace velloscape::webview::gtk {

namespace {

// GTK's integer scale factor; a fractional desktop scale is not seen here.
int scale_of(GtkWidget* widget) {
  return gtk_widget_get_scale_factor(widget);
}

// Multiplies in 64 bits so large sizes cannot overflow int; e.g. 1280×720 at scale 2 gives
// 2560×1440.
commands::PhysicalSize physical(int width, int height, int scale) {
  return {std::int64_t(width) * scale, std::int64_t(height) * scale};
}

commands::PhysicalPosition physical_position(int x, int y, int scale) {
  return {std::int64_t(x) * scale, std::int64_t(y) * scale};
}

}  // namespace

std::string MainWindow::title() const {
  const char* title = gtk_window_get_title(window_);
  return title ? title : "";
}

// The theme is dark when the prefer-dark setting is on or the lowercased theme name ends in
// "-dark" or ":dark"; e.g. "Adwaita-Dark" gives dark. A null name counts as "" and gives light
// unless prefer-dark is set.
std::string MainWindow::theme() const {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window_));
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  std::string name = platform::ascii::lowercase(theme_name ? theme_name : "");
  g_free(theme_name);
  return prefer_dark || name.ends_with("-dark") || name.ends_with(":dark") ? "dark" : "light";
}

bool MainWindow::is_maximized() const {
  return gtk_window_is_maximized(window_);
}
bool MainWindow::is_focused() const {
  return gtk_window_is_active(window_);
}
bool MainWindow::is_visible() const {
  return gtk_widget_get_visible(GTK_WIDGET(window_));
}
bool MainWindow::is_decorated() const {
  return gtk_window_get_decorated(window_);
}
bool MainWindow::is_resizable() const {
  return gtk_window_get_resizable(window_);
}
// Reported the same as is_resizable.
bool MainWindow::is_maximizable() const {
  return gtk_window_get_resizable(window_);
}
// Constant answers: every window is reported minimizable and never always on top.
bool MainWindow::is_minimizable() const {
  return true;
}
bool MainWindow::is_closable() const {
  return gtk_window_get_deletable(window_);
}
bool MainWindow::is_enabled() const {
  return gtk_widget_get_sensitive(GTK_WIDGET(window_));
}
bool MainWindow::is_always_on_top() const {
  return false;
}

// The integer scale is returned as a double, so the value is always whole.
double MainWindow::scale_factor() const {
  return scale_of(GTK_WIDGET(window_));
}

// gtk_window_get_position gives logical pixels, scaled here to physical ones.
commands::PhysicalPosition MainWindow::outer_position() const {
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  return physical_position(x, y, scale_of(GTK_WIDGET(window_)));
}

// Without a system frame the client area is the whole window.
commands::PhysicalPosition MainWindow::inner_position() const {
  return outer_position();
}

// The inner size is the box's allocation, which holds the web view and any menu bar set by
// set_menu_bar.
commands::PhysicalSize MainWindow::inner_size() const {
  GtkWidget* content = GTK_WIDGET(layout_);
  return physical(gtk_widget_get_allocated_width(content), gtk_widget_get_allocated_height(content),
                  scale_of(content));
}

commands::PhysicalSize MainWindow::outer_size() const {
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  return physical(width, height, scale_of(GTK_WIDGET(window_)));
}

// The position is counted from the box's corner, so with a menu bar y is the bar's height scaled
// to physical pixels.
commands::PhysicalPosition MainWindow::webview_position() const {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(layout_), 0, 0, &x, &y);
  return physical_position(x, y, scale_of(GTK_WIDGET(view_)));
}

commands::PhysicalSize MainWindow::webview_size() const {
  GtkWidget* view = GTK_WIDGET(view_);
  return physical(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view),
                  scale_of(view));
}

// Before the window is realized it has no GdkWindow, so there is no monitor to report.
std::optional<commands::Monitor> MainWindow::current_monitor() const {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!surface) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
  if (!monitor) return std::nullopt;
  return monitor_of(monitor);
}

void MainWindow::minimize() {
  gtk_window_iconify(window_);
}

void MainWindow::toggle_maximize() {
  if (is_maximized()) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void MainWindow::close() {
  gtk_window_close(window_);
}

// An inspector that has its own web view counts as open, so it is closed; otherwise it is shown.
void MainWindow::toggle_devtools() {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

void MainWindow::run_edit_command(commands::EditCommand command) {
  // Every listed command sets its name below; a value outside those enumerators keeps this default
  // and runs copy.
  const char* name = WEBKIT_EDITING_COMMAND_COPY;
  switch (command) {
    case commands::EditCommand::undo:
      name = WEBKIT_EDITING_COMMAND_UNDO;
      break;
    case commands::EditCommand::redo:
      name = WEBKIT_EDITING_COMMAND_REDO;
      break;
    case commands::EditCommand::cut:
      name = WEBKIT_EDITING_COMMAND_CUT;
      break;
    case commands::EditCommand::copy:
      name = WEBKIT_EDITING_COMMAND_COPY;
      break;
    case commands::EditCommand::paste:
      name = WEBKIT_EDITING_COMMAND_PASTE;
      break;
    case commands::EditCommand::select_all:
      name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
      break;
  }
  webkit_web_view_execute_editing_command(view_, name);
}

// The old bar is destroyed and its accelerator group removed and released first. The new group
// gets the window's own reference, so the caller may drop its own afterwards. Null for either
// argument just leaves that part empty.
void MainWindow::set_menu_bar(GtkWidget* bar, GtkAccelGroup* accelerators) {
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  if (menu_accelerators_) {
    gtk_window_remove_accel_group(window_, menu_accelerators_);
    g_object_unref(menu_accelerators_);
  }
  menu_bar_ = bar;
  menu_accelerators_ = accelerators ? GTK_ACCEL_GROUP(g_object_ref(accelerators)) : nullptr;
  if (menu_accelerators_) gtk_window_add_accel_group(window_, menu_accelerators_);
  if (menu_bar_) {
    // After packing, the bar is moved to index 0 so it stays above the web view, which was packed
    // at the box's end.
    gtk_box_pack_start(layout_, menu_bar_, FALSE, FALSE, 0);
    gtk_box_reorder_child(layout_, menu_bar_, 0);
    gtk_widget_show_all(menu_bar_);
  }
}

}  // namespace velloscape::webview::gtk
