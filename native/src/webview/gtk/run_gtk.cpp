#include "webview/builder.hpp"

#include "platform/fatal.hpp"
#include "webview/asset_server.hpp"
#include "webview/gtk/main_window.hpp"
#include "webview/gtk/shell_app.hpp"
#include "webview/gtk/shell_commands.hpp"

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace velloscape::webview {

namespace {

using gtk::MainWindow;
using gtk::ShellApp;

struct Running {
  ShellApp* app;
  SetupHook setup_hook;
  std::unique_ptr<MainWindow> window;
};

MainWindow& create_main_window(Running& running) {
  if (running.window) return *running.window;
  ShellApp& app = *running.app;
  std::string page_url;
  if (app.context().dev_url) {
    page_url = *app.context().dev_url;
    std::string origin = page_url;
    if (origin.ends_with('/')) origin.pop_back();
    app.set_local_origin(origin);
  } else {
    // Bound only now, after the facilities: a launch that hands off never touches it.
    std::string origin = start_asset_server(app.context().assets, app.context().identifier);
    app.set_local_origin(origin);
    page_url = origin + "/";
  }
  if (app.context().windows.empty())
    platform::fatal("failed to setup app: no window is configured");
  running.window = std::make_unique<MainWindow>(app, app.context().windows.front(), page_url);
  app.set_main_window(running.window.get());
  return *running.window;
}

// WebKitWebDriver drives the main view: its session's new browsing context is it.
void allow_automation(Running& running) {
  WebKitWebContext* context = gtk::shared_web_context(running.app->context().identifier);
  g_signal_connect(
      context, "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* running = static_cast<Running*>(data);
        auto* info = webkit_application_info_new();
        webkit_application_info_set_name(info, running->app->context().product_name.c_str());
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                           return create_main_window(*static_cast<Running*>(data)).view();
                         }),
                         running);
      }),
      &running);
}

}  // namespace

void Builder::run(AppContext context, std::vector<std::string> arguments) {
  if (!gtk_init_check(nullptr, nullptr)) {
    platform::fatal(
        "error while running application: the display cannot be opened (GTK could not be "
        "initialised)");
  }
  // Leaked on purpose: the application lives until the process ends.
  auto* app = new ShellApp(std::move(context), std::move(arguments), std::move(state_),
                           std::move(command_handler_));
  new std::vector<std::shared_ptr<void>>(std::move(state_owners_));
  gtk::register_shell_commands(*app);
  for (auto& facility : facilities_) facility->setup(*app);

  auto* running = new Running{app, std::move(setup_hook_), nullptr};
  if (const char* automation = std::getenv("VELLOSCAPE_AUTOMATION");
      automation && std::string_view(automation) == "1") {
    allow_automation(*running);
  }
  // The window comes when the loop is ready, then the set-up hook, once.
  g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* running = static_cast<Running*>(data);
        create_main_window(*running);
        if (running->setup_hook) running->setup_hook(*running->app);
        return G_SOURCE_REMOVE;
      },
      running);
  // Asked to end (a session logging out, Ctrl+C): leave as when the window closes,
  // so the instance lock and its socket are released.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal_number,
        +[](gpointer data) -> gboolean { static_cast<ShellApp*>(data)->exit_process(); }, app);
  }
  gtk_main();
  app->exit_process();
}

}  // namespace velloscape::webview
