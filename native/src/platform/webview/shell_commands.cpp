/*
 * Registers the shell's built-in plugin commands: window queries and actions, the application's
 * identity, and event listening and emitting. Window commands go through window_query, which looks
 * the main window up anew on each call and answers "window not found" when there is none;
 * window_action wraps a member function as a query answering null. Event commands record listeners
 * in ShellApp by event name and handler id, and emit hands the payload to ShellApp::emit.
 * register_shell_commands calls the three groups in turn.
 */
#include "platform/webview/shell_commands.hpp"

#include "platform/webview/main_window.hpp"
#include "platform/webview/shell_app.hpp"

#include <fmt/format.h>

namespace velloscape::platform::webview {

namespace {

using json = nlohmann::json;

// A command on the window "main" that answers a value computed from it.
void window_query(ShellApp& app, const char* name, std::function<json(MainWindow&)> query) {
  // The handler copies query and holds app by reference, so app must outlive the command; each
  // call answers once, with either the query's value or the error.
  app.register_plugin_command(fmt::format("plugin:window|{}", name),
                              [&app, query](Invocation call) {
                                MainWindow* window = app.main_window();
                                if (!window) {
                                  call.responder.answer(std::unexpected(std::string("window not found")));
                                  return;
                                }
                                call.responder.answer(query(*window));
                              });
}

void window_action(ShellApp& app, const char* name, void (MainWindow::*action)()) {
  window_query(app, name, [action](MainWindow& window) {
    (window.*action)();
    return json(nullptr);
  });
}

json size_of(int width, int height) { return {{"width", width}, {"height", height}}; }

// Accepts only a JSON integer under the key; a bytes payload, a missing key or any other type
// gives the same error text.
std::expected<std::int64_t, std::string> read_id(const Invocation& call, std::string_view key) {
  const auto* payload = std::get_if<json>(&call.payload);
  if (!payload || !payload->is_object() || !payload->contains(key) || !(*payload)[key].is_number_integer()) {
    return std::unexpected(fmt::format("invalid args `{}` for command `{}`: expected an integer id", key,
                                       call.command));
  }
  return (*payload)[key].get<std::int64_t>();
}

void register_window_commands(ShellApp& app) {
  window_action(app, "close", &MainWindow::close);
  window_action(app, "minimize", &MainWindow::minimize);
  window_action(app, "toggle_maximize", &MainWindow::toggle_maximize);
  // Both names run the same toggle.
  window_action(app, "internal_toggle_maximize", &MainWindow::toggle_maximize);
  // Queries answer JSON booleans converted from GTK's gboolean.
  window_query(app, "is_maximized", [](MainWindow& w) { return json(w.is_maximized()); });
  window_query(app, "is_minimized", [](MainWindow& w) { return json(w.is_minimized()); });
  window_query(app, "is_fullscreen", [](MainWindow& w) { return json(w.is_fullscreen()); });
  window_query(app, "is_focused", [](MainWindow& w) { return json(bool(gtk_window_is_active(w.window()))); });
  window_query(app, "is_visible", [](MainWindow& w) { return json(bool(gtk_widget_get_visible(GTK_WIDGET(w.window())))); });
  window_query(app, "is_decorated", [](MainWindow& w) { return json(bool(gtk_window_get_decorated(w.window()))); });
  window_query(app, "is_resizable", [](MainWindow& w) { return json(bool(gtk_window_get_resizable(w.window()))); });
  // Answers the same as is_resizable.
  window_query(app, "is_maximizable", [](MainWindow& w) { return json(bool(gtk_window_get_resizable(w.window()))); });
  // is_minimizable always answers true and is_always_on_top always false, whatever the window.
  window_query(app, "is_minimizable", [](MainWindow&) { return json(true); });
  window_query(app, "is_closable", [](MainWindow& w) { return json(bool(gtk_window_get_deletable(w.window()))); });
  window_query(app, "is_enabled", [](MainWindow& w) { return json(bool(gtk_widget_get_sensitive(GTK_WIDGET(w.window())))); });
  window_query(app, "is_always_on_top", [](MainWindow&) { return json(false); });
  window_query(app, "title", [](MainWindow& w) {
    const char* title = gtk_window_get_title(w.window());
    return json(title ? title : "");
  });
  window_query(app, "scale_factor", [](MainWindow& w) {
    return json(static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.window()))));
  });
  // Sizes and positions in physical pixels, as the page's devicePixelRatio expects.
  window_query(app, "inner_size", [](MainWindow& w) {
    // The view's scale factor multiplies its allocation, e.g. 800 by 600 logical pixels at scale 2
    // answer 1600 by 1200.
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.view()));
    return size_of(gtk_widget_get_allocated_width(GTK_WIDGET(w.view())) * scale,
                   gtk_widget_get_allocated_height(GTK_WIDGET(w.view())) * scale);
  });
  window_query(app, "outer_size", [](MainWindow& w) {
    int width = 0, height = 0;
    // gtk_window_get_size gives the window's size in logical pixels, scaled the same way as the
    // inner size.
    gtk_window_get_size(w.window(), &width, &height);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window()));
    return size_of(width * scale, height * scale);
  });
  auto position = [](MainWindow& w) {
    int x = 0, y = 0;
    gtk_window_get_position(w.window(), &x, &y);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window()));
    return json{{"x", x * scale}, {"y", y * scale}};
  };
  // Inner and outer position both answer the window's position from gtk_window_get_position.
  window_query(app, "inner_position", position);
  window_query(app, "outer_position", position);
  // The theme is always answered as "dark".
  window_query(app, "theme", [](MainWindow&) { return json("dark"); });
  // A one-element array: the main window is the only window.
  window_query(app, "get_all_windows", [](MainWindow& w) { return json::array({w.label()}); });
  // Answers null even when there is no main window to toggle.
  app.register_plugin_command("plugin:webview|internal_toggle_devtools", [&app](Invocation call) {
    if (app.main_window()) app.main_window()->toggle_devtools();
    call.responder.answer(json(nullptr));
  });
  app.register_plugin_command("plugin:webview|get_all_webviews", [&app](Invocation call) {
    json views = json::array();
    // An empty array without a main window; otherwise its label serves as both the webview's and
    // the window's label.
    if (app.main_window()) views.push_back({{"label", app.main_window()->label()}, {"windowLabel", app.main_window()->label()}});
    call.responder.answer(views);
  });
}

void register_app_commands(ShellApp& app) {
  // Each value is computed on every call from the live config, not captured once.
  auto constant = [&app](const char* name, std::function<json()> value) {
    app.register_plugin_command(fmt::format("plugin:app|{}", name),
                                [value](Invocation call) { call.responder.answer(value()); });
  };
  constant("name", [&app] { return json(app.config().product_name); });
  constant("version", [&app] { return json(app.config().version); });
  constant("identifier", [&app] { return json(app.config().identifier); });
  constant("supports_multiple_windows", [] { return json(false); });
}

void register_event_commands(ShellApp& app) {
  // Records the handler id the page chose for the event and answers that same id, which unlisten
  // later takes as eventId.
  app.register_plugin_command("plugin:event|listen", [&app](Invocation call) {
    auto event = read_argument(call, "event");
    // Returning the void answer call ends the handler right after the error is answered.
    if (!event) return call.responder.answer(std::unexpected(event.error()));
    auto id = read_id(call, "handler");
    if (!id) return call.responder.answer(std::unexpected(id.error()));
    app.add_listener(*event, *id);
    call.responder.answer(json(*id));
  });
  app.register_plugin_command("plugin:event|unlisten", [&app](Invocation call) {
    auto event = read_argument(call, "event");
    if (!event) return call.responder.answer(std::unexpected(event.error()));
    auto id = read_id(call, "eventId");
    if (!id) return call.responder.answer(std::unexpected(id.error()));
    app.remove_listener(*event, *id);
    call.responder.answer(json(nullptr));
  });
  auto emit = [&app](Invocation call) {
    auto event = read_argument(call, "event");
    if (!event) return call.responder.answer(std::unexpected(event.error()));
    // read_argument above refuses a bytes payload, so std::get finds JSON here.
    const auto& payload = std::get<json>(call.payload);
    // A missing payload is emitted as null.
    app.emit(*event, payload.contains("payload") ? payload["payload"] : json(nullptr));
    call.responder.answer(json(nullptr));
  };
  app.register_plugin_command("plugin:event|emit", emit);
  app.register_plugin_command("plugin:event|emit_to", emit);  // one window: every target is it
}

}  // namespace

void register_shell_commands(ShellApp& app) {
  register_window_commands(app);
  register_app_commands(app);
  register_event_commands(app);
}

}  // namespace velloscape::platform::webview
