/*
 * Decides asynchronously whether a tray icon can be shown. It first checks that a session bus is
 * named, then gets the bus, then asks the status-notifier watcher's IsStatusNotifierHostRegistered
 * property. done is called once on every path: with nullopt when a host is registered, otherwise
 * with a refusal message. The callback is boxed on the heap and passed as user data through both
 * callbacks. Whichever callback ends the chain takes ownership of it with a unique_ptr.
 */
#include "webview/gtk/command_forms.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>

namespace velloscape::webview::gtk {

// The command interfaces this file gives a GTK form.
using namespace commands;

namespace {

using Done = std::function<void(std::optional<std::string>)>;

std::string refusal(std::string_view why) {
  return fmt::format("cannot show a tray icon: no status-notifier host runs on this desktop ({})",
                     why);
}

// Whether a session bus can be reached without starting one: GLib would try
// to launch a bus for the X display when neither of these names one.
bool session_bus_named() {
  // Any non-empty address counts; it is not checked here.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return false;
  struct stat status {};
  // Only a socket named "bus" inside the runtime folder counts, for example "/run/user/1000/bus".
  return ::stat(fmt::format("{}/bus", runtime).c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

void on_host_property(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership of the callback that on_bus passed on, so it is freed whichever way this
  // returns.
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    std::string why =
        fmt::format("no status-notifier watcher on the session bus: {}", error->message);
    g_error_free(error);
    return (*done)(refusal(why));
  }
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  // A missing value, a non-boolean value or false all count as no host.
  bool registered =
      boxed && g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(boxed);
  if (boxed) g_variant_unref(boxed);
  g_variant_unref(reply);
  if (!registered) return (*done)(refusal("the status-notifier watcher has no host registered"));
  (*done)(std::nullopt);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    // Ownership is taken only on failure; on success the same pointer travels on to
    // on_host_property.
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    std::string why = fmt::format("the session bus cannot be reached: {}", error->message);
    g_error_free(error);
    return (*done)(refusal(why));
  }
  // No auto-start: a watcher that is not running is no host.
  g_dbus_connection_call(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_host_property,
      data);
  // Releases the reference returned by g_bus_get_finish.
  g_object_unref(bus);
}

}  // namespace

void check_status_notifier_host(std::function<void(std::optional<std::string> refusal)> done) {
  // In this case done runs synchronously, before the function returns.
  if (!session_bus_named()) return done(refusal("no session bus"));
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Done(std::move(done)));
}

}  // namespace velloscape::webview::gtk
