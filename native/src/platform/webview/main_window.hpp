#pragma once
// The window "main" with its web view: created from the configuration, the IPC
// channel attached, the page loaded from the shell's origin.

#include "platform/webview/config.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <string>

namespace velloscape::platform::webview {

class ShellApp;

class MainWindow {
 public:
  // Main thread. `page_url` is what the view loads first.
  MainWindow(ShellApp& app, const WindowConfig& config, const std::string& page_url);

  const std::string& label() const { return label_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return window_; }

  // Brings the window to the front when it is visible and not minimised.
  void present_if_visible();
  // Calls the page's dispatch with the envelope (a JSON object text) as an argument.
  void deliver_event(const std::string& envelope_json);

  void minimize();
  void toggle_maximize();
  void close();
  void start_drag();
  void toggle_devtools();
  bool is_minimized() const { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
  bool is_fullscreen() const { return state_ & GDK_WINDOW_STATE_FULLSCREEN; }
  bool is_maximized() const;

 private:
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);

  ShellApp& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkWindowState state_ = GdkWindowState(0);
};

// The web context shared by the view, with the view's data under the
// identifier's folders; allows automation when VELLOSCAPE_AUTOMATION=1.
WebKitWebContext* shared_web_context(const std::string& identifier);

}  // namespace velloscape::platform::webview
