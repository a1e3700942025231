/*
 * Registers the shell's "window" and "webview" commands, each answering JSON read from the current
 * window or from the desktop. add_window_query wraps a function of ShellWindow as a command that
 * fetches the window through services.window on every call and answers the window_missing_text
 * error when there is none. add_window_action builds on it for actions without a result, which
 * answer null, and add_flag does the same for bool getters, which answer true or false. The
 * monitor and cursor commands read services.desktop directly and never look up a window. Every
 * command lambda captures services by reference, so services must outlive the registered commands.
 */
#include "webview/commands/command_set.hpp"
#include "webview/commands/register_commands.hpp"

namespace velloscape::webview::commands {

namespace {

using json = nlohmann::json;

// A command on the window "main" that answers a value read from it.
void add_window_query(ShellServices& services, std::string_view group, std::string_view name,
                      std::function<json(ShellWindow&)> query) {
  // The window is fetched at call time rather than once at registration, so the same command
  // answers the error whenever no window exists at that moment.
  add_command(services, group, name,
              [&services, query = std::move(query)](const Invocation&) -> CommandAnswer {
                // Both an empty services.window getter and a getter that returns null lead to the
                // error answer.
                ShellWindow* window = services.window ? services.window() : nullptr;
                if (!window) return std::unexpected(std::string(window_missing_text));
                return query(*window);
              });
}

// Always registers in the "window" group; the member function is called through the pointer, and
// the command answers null once it returns.
void add_window_action(ShellServices& services, std::string_view name,
                       void (ShellWindow::*action)()) {
  add_window_query(services, "window", name, [action](ShellWindow& window) {
    (window.*action)();
    return json(nullptr);
  });
}

// The getter's result is wrapped as a JSON boolean, e.g. "is_maximized" answers true or false.
void add_flag(ShellServices& services, std::string_view name, bool (ShellWindow::*flag)() const) {
  add_window_query(services, "window", name,
                   [flag](ShellWindow& window) { return json((window.*flag)()); });
}

}  // namespace

void register_window_commands(ShellServices& services) {
  add_window_action(services, "close", &ShellWindow::close);
  add_window_action(services, "minimize", &ShellWindow::minimize);
  add_window_action(services, "toggle_maximize", &ShellWindow::toggle_maximize);
  // Both names run the same toggle_maximize member.
  add_window_action(services, "internal_toggle_maximize", &ShellWindow::toggle_maximize);

  add_flag(services, "is_maximized", &ShellWindow::is_maximized);
  add_flag(services, "is_minimized", &ShellWindow::is_minimized);
  add_flag(services, "is_fullscreen", &ShellWindow::is_fullscreen);
  add_flag(services, "is_focused", &ShellWindow::is_focused);
  add_flag(services, "is_visible", &ShellWindow::is_visible);
  add_flag(services, "is_decorated", &ShellWindow::is_decorated);
  add_flag(services, "is_resizable", &ShellWindow::is_resizable);
  add_flag(services, "is_maximizable", &ShellWindow::is_maximizable);
  add_flag(services, "is_minimizable", &ShellWindow::is_minimizable);
  add_flag(services, "is_closable", &ShellWindow::is_closable);
  add_flag(services, "is_enabled", &ShellWindow::is_enabled);
  add_flag(services, "is_always_on_top", &ShellWindow::is_always_on_top);

  add_window_query(services, "window", "title", [](ShellWindow& w) { return json(w.title()); });
  add_window_query(services, "window", "theme", [](ShellWindow& w) { return json(w.theme()); });
  add_window_query(services, "window", "scale_factor",
                   [](ShellWindow& w) { return json(w.scale_factor()); });
  add_window_query(services, "window", "inner_size",
                   [](ShellWindow& w) { return to_json(w.inner_size()); });
  add_window_query(services, "window", "outer_size",
                   [](ShellWindow& w) { return to_json(w.outer_size()); });
  add_window_query(services, "window", "inner_position",
                   [](ShellWindow& w) { return to_json(w.inner_position()); });
  add_window_query(services, "window", "outer_position",
                   [](ShellWindow& w) { return to_json(w.outer_position()); });
  add_window_query(services, "window", "current_monitor",
                   [](ShellWindow& w) { return to_json(w.current_monitor()); });
  // Answers a one-element array holding only this window's own label.
  add_window_query(services, "window", "get_all_windows",
                   [](ShellWindow& w) { return json::array({w.label()}); });

  // These four commands use services.desktop instead of the window, so the window_missing_text
  // error never applies to them.
  add_command(services, "window", "available_monitors",
              [&services](const Invocation&) -> CommandAnswer {
                json monitors = json::array();
                for (const auto& monitor : services.desktop->monitors())
                  monitors.push_back(to_json(monitor));
                return monitors;
              });
  add_command(services, "window", "primary_monitor",
              [&services](const Invocation&) -> CommandAnswer {
                return to_json(services.desktop->primary_monitor());
              });
  add_command(services, "window", "monitor_from_point",
              [&services](const Invocation& call) -> CommandAnswer {
                // x and y are read in order, and the first that fails ends the command with its
                // own error, so a call missing both reports only x.
                auto x = read_argument_as<double>(call, "x");
                if (!x) return std::unexpected(x.error());
                auto y = read_argument_as<double>(call, "y");
                if (!y) return std::unexpected(y.error());
                return to_json(monitor_containing(services.desktop->monitors(), *x, *y));
              });
  add_command(services, "window", "cursor_position",
              [&services](const Invocation&) -> CommandAnswer {
                auto position = services.desktop->cursor_position();
                // Without a pointer device the position is empty, and the command answers an error
                // text rather than null.
                if (!position)
                  return std::unexpected(
                      std::string("the pointer's position is unknown: no pointer device"));
                return to_json(*position);
              });
  // Mobile notions.
  add_unavailable_command(services, "window", "activity_name");
  add_unavailable_command(services, "window", "scene_identifier");
}

// The webview commands go through add_window_query too, so they share its missing-window error and
// report the webview under the window's own label.
void register_webview_commands(ShellServices& services) {
  add_window_query(services, "webview", "internal_toggle_devtools", [](ShellWindow& w) {
    w.toggle_devtools();
    return json(nullptr);
  });
  add_window_query(services, "webview", "get_all_webviews", [](ShellWindow& w) {
    // Answers one entry whose label and windowLabel are both the window's label, e.g. [{"label":
    // L, "windowLabel": L}].
    return json::array({{{"label", w.label()}, {"windowLabel", w.label()}}});
  });
  add_window_query(services, "webview", "webview_position",
                   [](ShellWindow& w) { return to_json(w.webview_position()); });
  add_window_query(services, "webview", "webview_size",
                   [](ShellWindow& w) { return to_json(w.webview_size()); });
}

}  // namespace velloscape::webview::commands
