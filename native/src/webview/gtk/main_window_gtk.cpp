/*
 * Builds the shell's main window: a GTK toplevel holding a WebKit view on one shared web context,
 * with the page-world and isolated-world scripts injected at document start and a reply-capable
 * IPC handler registered. Page messages go through on_script_message into handle_message, which
 * parses them and either runs the shell's own drag and maximize requests or passes page calls to
 * ShellApp::handle_call with a responder. Each answer is posted back to the main thread. Events go
 * the other way through deliver_event, which calls the page's dispatch function with JSON texts.
 * Window-state changes show or hide the resize edges, a load start makes the app forget listeners,
 * and destroying the window exits the process.
 */
#include "webview/gtk/main_window.hpp"

#include "platform/fatal.hpp"
#include "platform/log/log.hpp"
#include "webview/gtk/gobject_ptr.hpp"
#include "webview/gtk/main_thread.hpp"
#include "webview/gtk/shell_app.hpp"
#include "webview/ipc_message.hpp"
#include "webview/ipc_scripts.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

namespace velloscape::webview::gtk {

namespace {

// Uses the variable's value when it is set and non-empty, else HOME plus the fallback, and /tmp
// when HOME is unset too; e.g. XDG_DATA_HOME unset and HOME=/home/u give "/home/u/.local/share".
std::string user_folder(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && *value) return value;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/" + fallback;
}

// Only the exact text "1" turns automation on; "true", "01" or an empty value leave it off.
bool automation_requested() {
  const char* value = std::getenv("VELLOSCAPE_AUTOMATION");
  return value && std::string_view(value) == "1";
}

// A null result from jsc_value_to_json becomes the text null, so read_ipc_message always gets some
// JSON text.
std::string json_of(JSCValue* value) {
  GCharPtr text(jsc_value_to_json(value, 0));
  return text ? std::string(text.get()) : std::string("null");
}

}  // namespace

// The static is built once, on the first call; later calls get that same context even with another
// identifier, so the data and cache folders follow the first identifier only.
WebKitWebContext* shared_web_context(const std::string& identifier) {
  static WebKitWebContext* context = [&] {
    std::string data = user_folder("XDG_DATA_HOME", ".local/share") + "/" + identifier;
    std::string cache = user_folder("XDG_CACHE_HOME", ".cache") + "/" + identifier;
    auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                    "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* created = webkit_web_context_new_with_website_data_manager(manager);
    // Drops the local reference once the context has been made from the manager.
    g_object_unref(manager);
    if (automation_requested()) webkit_web_context_set_automation_allowed(created, TRUE);
    return created;
  }();
  return context;
}

// The order matters: the content manager needs its scripts, handler and signal before the view is
// made from it, and the view must exist before it is packed into the window. Signals are connected
// before the page is loaded and the window shown.
MainWindow::MainWindow(ShellApp& app, const WindowConfig& config, const std::string& page_url)
    : app_(app), label_(config.label) {
  WebKitWebContext* context = shared_web_context(app.context().identifier);

  auto* content = webkit_user_content_manager_new();
  webkit_user_content_manager_add_script(
      content,
      webkit_user_script_new(page_world_script.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(
      content, webkit_user_script_new_for_world(
                   isolated_world_script.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ipc_world_name, nullptr, nullptr));
  // Without the handler no page call could be answered, so a failure ends the process through
  // platform::fatal.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content, ipc_handler_name, ipc_world_name)) {
    platform::fatal("failed to setup app: the IPC channel could not be registered");
  }
  // The detail after "::" selects the handler by name; it is written out here and must stay equal
  // to ipc_handler_name, or no message reaches on_script_message.
  g_signal_connect(content, "script-message-with-reply-received::velloscape",
                   G_CALLBACK(&MainWindow::on_script_message), this);

  // Autoplay is allowed so the player can start without a gesture.
  auto* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // The automation flag is read again here so the view's flag agrees with the one set on the
  // shared context.
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "website-policies", policies,
                                   "is-controlled-by-automation", automation_requested(), nullptr));
  // These unrefs drop only this function's references; the view was given both objects as
  // construction properties.
  g_object_unref(policies);
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  // This works together with the autoplay policy above so that media needs no user gesture.
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  gtk_window_set_decorated(window_, config.decorations);
  gtk_window_set_resizable(window_, config.resizable);
  if (config.min_size) {
    GdkGeometry geometry{};
    geometry.min_width = config.min_size->first;
    geometry.min_height = config.min_size->second;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  const Icon& icon = app.context().default_icon;
  if (!icon.rgba.empty()) {
    // The pixbuf reads icon.rgba in place with no destroy function, at 8 bits and 4 channels, so
    // each row is width * 4 bytes; e.g. a 32-pixel-wide icon has 128-byte rows.
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB,
                                                          TRUE, 8, icon.width, icon.height,
                                                          icon.width * 4, nullptr, nullptr));
    gtk_window_set_icon(window_, pixbuf.get());
  }
  // The view is packed at the end so a menu bar packed at the start by set_menu_bar sits above it;
  // the overlay around the box is what add_resize_edges gets.
  layout_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_end(layout_, GTK_WIDGET(view_), TRUE, TRUE, 0);
  auto* overlay = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(layout_));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(overlay));
  // Without a frame the window manager offers no borders to resize with.
  if (config.resizable && !config.decorations) add_resize_edges(overlay);

  // The last state is kept in state_, and the resize edges are hidden while the window is
  // maximized or fullscreen. Returning FALSE lets other handlers see the event too.
  g_signal_connect(
      window_, "window-state-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
        auto* window = static_cast<MainWindow*>(self);
        window->state_ = event->new_window_state;
        window->show_resize_edges(
            !(window->state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)));
        return FALSE;
      }),
      this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<MainWindow*>(self)->app_.exit_process();
                   }),
                   this);
  // A new document starts without listeners: the old document's handler ids are gone.
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     // Only WEBKIT_LOAD_STARTED matters; the later load events of the same
                     // document keep the listeners.
                     if (event == WEBKIT_LOAD_STARTED)
                       static_cast<MainWindow*>(self)->app_.forget_listeners();
                   }),
                   this);
  // The page may not open further windows.
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     // Returning null tells WebKit no view was created, so the request is dropped.
                     return nullptr;
                   }),
                   nullptr);

  connect_app_events();

  // The page starts loading before the window is first shown and raised.
  webkit_web_view_load_uri(view_, page_url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

// Returning TRUE tells WebKit this handler takes the message and will give its reply through
// `reply`.
gboolean MainWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<MainWindow*>(self)->handle_message(value, reply);
  return TRUE;
}

// Each path below calls answer_with exactly once, and each call releases the reply and context
// refs taken here, so a second call on one message would release them twice.
void MainWindow::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The reply may come from any thread; it is answered on the main thread.
  webkit_script_message_reply_ref(reply);
  // The JS context is kept alive so that the answer string can be made in it later on the main
  // thread.
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  auto answer_with = [reply, context](std::string text) {
    post_to_main_thread([reply, context, text = std::move(text)] {
      GObjectPtr<JSCValue> result(jsc_value_new_string(context, text.c_str()));
      webkit_script_message_reply_return_value(reply, result.get());
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  };

  // A message is either an InternalRequest, a PageCall or neither; the last case gets the
  // malformed-call reply.
  IpcMessage message = read_ipc_message(json_of(value));
  if (auto* internal = std::get_if<InternalRequest>(&message)) {
    // The shell's own page script: window moves from the drag region.
    if (app_.is_local(internal->origin)) {
      if (internal->name == "start_drag") start_drag();
      if (internal->name == "toggle_maximize") toggle_maximize();
    }
    answer_with(ipc_reply(nullptr));
    return;
  }
  auto* call = std::get_if<PageCall>(&message);
  if (!call) {
    answer_with(malformed_call_reply());
    return;
  }
  // The responder turns the app's CommandAnswer into reply text and posts it through answer_with,
  // so the call may finish later or on another thread.
  Responder responder(
      [answer_with](platform::CommandAnswer answer) { answer_with(ipc_reply(answer)); });
  app_.handle_call(std::move(call->command), std::move(call->payload), call->origin, label_,
                   responder);
}

// The window is raised only when it is shown and not minimized; it is never un-minimized or shown
// here.
void MainWindow::present_if_visible() {
  if (!gtk_widget_get_visible(GTK_WIDGET(window_)) || is_minimized()) return;
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}

void MainWindow::deliver_event(const std::string& event, const std::string& handlers_json,
                               const std::string& payload_json) {
  // All three as JSON texts: a name with a NUL or bytes that are no UTF-8
  // reaches the page whole (as U+FFFD), not cut at the NUL.
  std::string event_json =
      nlohmann::json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The dict lives on the stack, and g_variant_dict_end below turns its three string entries into
  // the arguments of the script, which then reads them as the names event, handlers and payload.
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "event", "s", event_json.c_str());
  g_variant_dict_insert(&arguments, "handlers", "s", handlers_json.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", payload_json.c_str());
  // handlers_json and payload_json are passed on as given, so callers must hand in valid JSON. The
  // script does nothing when the page has no __VELLOSCAPE_INTERNALS__.
  webkit_web_view_call_async_javascript_function(
      view_,
      "const internals = window.__VELLOSCAPE_INTERNALS__;"
      "if (internals) internals.dispatch(JSON.parse(event), JSON.parse(handlers), "
      "JSON.parse(payload));",
      -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer) {
        // The callback only frees the result and logs a failure at debug level, so a page that
        // cannot take an event does not stop the shell.
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        if (error) {
          platform::log::write(platform::log::Level::debug, "velloscape::webview::events",
                               fmt::format("event delivery failed: {}", error->message));
          g_error_free(error);
        }
      },
      nullptr);
}

// Starts a window move from the default seat's pointer with button 1, at the position
// gdk_device_get_position gives in screen coordinates; without a seat or pointer nothing happens.
void MainWindow::start_drag() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
}

}  // namespace velloscape::webview::gtk
