#pragma once
// The window "main" with its web view: created from the configuration, the IPC
// channel attached, the page loaded from the shell's origin.

#include "webview/commands/shell_window.hpp"
#include "webview/config.hpp"
#include "webview/gtk/menu_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velloscape::webview::gtk {

class ShellApp;

class MainWindow final : public commands::ShellWindow, public MenuWindow {
 public:
  // Main thread. `page_url` is what the view loads first.
  MainWindow(ShellApp& app, const WindowConfig& config, const std::string& page_url);

  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const override { return window_; }
  GtkWidget* view_widget() const override { return GTK_WIDGET(view_); }

  // Brings the window to the front when it is visible and not minimised.
  void present_if_visible();
  // One call of the page's dispatch for an emit: the event's name, its handler
  // ids (a JSON array text) and its payload (JSON text), passed as values.
  void deliver_event(const std::string& event, const std::string& handlers_json,
                     const std::string& payload_json);
  void set_menu_bar(GtkWidget* bar, GtkAccelGroup* accelerators) override;
  void start_drag();

  // The shell's window commands (main_window_queries_gtk.cpp).
  const std::string& label() const override { return label_; }
  std::string title() const override;
  std::string theme() const override;
  bool is_maximized() const override;
  bool is_minimized() const override { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
  bool is_fullscreen() const override { return state_ & GDK_WINDOW_STATE_FULLSCREEN; }
  bool is_focused() const override;
  bool is_visible() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  bool is_maximizable() const override;
  bool is_minimizable() const override;
  bool is_closable() const override;
  bool is_enabled() const override;
  bool is_always_on_top() const override;
  double scale_factor() const override;
  commands::PhysicalPosition inner_position() const override;
  commands::PhysicalPosition outer_position() const override;
  commands::PhysicalSize inner_size() const override;
  commands::PhysicalSize outer_size() const override;
  commands::PhysicalPosition webview_position() const override;
  commands::PhysicalSize webview_size() const override;
  std::optional<commands::Monitor> current_monitor() const override;
  void minimize() override;
  void toggle_maximize() override;
  void close() override;
  void toggle_devtools() override;
  void run_edit_command(commands::EditCommand command) override;

 private:
  // Tells the page's app-level listeners of focus, state, scale and monitor changes.
  void connect_app_events();
  // Thin borders over the window's edges and corners that start the window
  // manager's resize, for a window without a frame (main_window_edges_gtk.cpp).
  // Hidden while the window is maximised or full-screen.
  void add_resize_edges(GtkOverlay* overlay);
  void show_resize_edges(bool shown);

  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);

  ShellApp& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  GtkBox* layout_ = nullptr;              // the menu bar, when there is one, above the view
  std::vector<GtkWidget*> resize_edges_;  // owned by the window's overlay
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* menu_accelerators_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkWindowState state_ = GdkWindowState(0);
};

// The web context shared by the view, with the view's data under the
// identifier's folders; allows automation when VELLOSCAPE_AUTOMATION=1.
WebKitWebContext* shared_web_context(const std::string& identifier);

}  // namespace velloscape::webview::gtk
