// The app-level events the shell sends the page about its window and the
// displays: focus, window state, scale factor and the set of monitors.
#include "webview/gtk/command_forms.hpp"
#include "webview/gtk/main_window.hpp"
#include "webview/gtk/shell_app.hpp"

namespace velloscape::webview::gtk {

// Each handler gets this MainWindow as its user data and reaches the shell through app_.
void MainWindow::connect_app_events() {
  // The unary plus turns the capture-less lambda into a plain function pointer for G_CALLBACK. One
  // handler serves both focus-in and focus-out and tells them apart by event->in.
  auto focus = +[](GtkWidget*, GdkEventFocus* event, gpointer self) -> gboolean {
    static_cast<MainWindow*>(self)->app_.emit(commands::focus_changed_event,
                                              {{"focused", bool(event->in)}});
    // FALSE lets GTK's own focus handling go on.
    return FALSE;
  };
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(focus), this);
  g_signal_connect(
      window_, "window-state-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
        // Sends the whole new state, not only the bits that changed, so the page can take each
        // event as complete.
        GdkWindowState state = event->new_window_state;
        static_cast<MainWindow*>(self)->app_.emit(
            commands::window_state_changed_event,
            {{"maximized", bool(state & GDK_WINDOW_STATE_MAXIMIZED)},
             {"minimized", bool(state & GDK_WINDOW_STATE_ICONIFIED)},
             {"fullscreen", bool(state & GDK_WINDOW_STATE_FULLSCREEN)},
             {"focused", bool(state & GDK_WINDOW_STATE_FOCUSED)}});
        return FALSE;
      }),
      this);
  g_signal_connect(window_, "notify::scale-factor",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     // The factor is read back through scale_factor() once the property has
                     // changed, since the notify itself carries no value.
                     window->app_.emit(commands::scale_factor_changed_event,
                                       {{"scaleFactor", window->scale_factor()}});
                   }),
                   this);
  g_signal_connect(gtk_window_get_screen(window_), "monitors-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer self) {
                     // The payload is the full current list, rebuilt from GDK on each change; it
                     // is an empty array when there is no display.
                     nlohmann::json monitors = nlohmann::json::array();
                     for (const auto& monitor : gdk_monitors())
                       monitors.push_back(commands::to_json(monitor));
                     static_cast<MainWindow*>(self)->app_.emit(commands::monitors_changed_event,
                                                               monitors);
                   }),
                   this);
}

}  // namespace velloscape::webview::gtk
