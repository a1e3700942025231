// Clicks on the tray icons. AppIndicator answers the host's activation calls
// itself (a left click's Activate not at all), so the shell watches the
// session bus for those calls to its own icons and tells the page.
#include "webview/gtk/tray_clicks.hpp"

#include "webview/gtk/main_thread.hpp"

#include <map>

namespace velloscape::webview::gtk {

namespace {

constexpr std::string_view item_interface = "org.kde.StatusNotifierItem";
constexpr std::string_view item_paths = "/org/ayatana/NotificationItem/";

// Main thread only: the icons' object paths and what a click on each does.
std::map<std::string, TrayClick, std::less<>>& watched() {
  static std::map<std::string, TrayClick, std::less<>> paths;
  return paths;
}

// Runs on the bus's own thread for every message: it only reads and posts.
GDBusMessage* on_message(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
    return message;
  const char* interface = g_dbus_message_get_interface(message);
  const char* path = g_dbus_message_get_path(message);
  const char* member = g_dbus_message_get_member(message);
  if (!interface || !path || !member || item_interface != interface ||
      !std::string_view(path).starts_with(item_paths)) {
    return message;
  }
  std::string_view call(member);
  std::string button;
  if (call == "Activate") {
    button = "left";
  } else if (call == "SecondaryActivate" || call == "XAyatanaSecondaryActivate") {
    button = "middle";
  } else {
    return message;
  }
  std::optional<std::pair<int, int>> position;
  GVariant* body = g_dbus_message_get_body(message);
  if (call != "XAyatanaSecondaryActivate" && body &&
      g_variant_is_of_type(body, G_VARIANT_TYPE("(ii)"))) {
    int x = 0, y = 0;
    g_variant_get(body, "(ii)", &x, &y);
    position = std::pair(x, y);
  }
  post_to_main_thread([path = std::string(path), button, position] {
    auto found = watched().find(path);
    if (found != watched().end()) found->second(button, position);
  });
  return message;
}

}  // namespace

void watch_tray_clicks(const std::string& object_path, TrayClick on_click) {
  static bool filtering = false;
  if (!filtering) {
    GError* error = nullptr;
    // The connection AppIndicator itself uses.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
      g_dbus_connection_add_filter(bus, on_message, nullptr, nullptr);
      filtering = true;
      g_object_unref(bus);
    } else {
      g_error_free(error);
    }
  }
  watched()[object_path] = std::move(on_click);
}

void unwatch_tray_clicks(const std::string& object_path) {
  watched().erase(object_path);
}

std::string tray_item_path(std::string_view indicator_id) {
  return std::string(item_paths) + std::string(indicator_id);
}

}  // namespace velloscape::webview::gtk
