#pragma once
// The GTK forms of the shell's command interfaces (commands/), on GTK 3,
// gdk-pixbuf and Ayatana AppIndicator. Main thread only.

#include "webview/commands/shell_services.hpp"
#include "webview/gtk/menu_window.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velloscape::webview::gtk {

std::unique_ptr<commands::Desktop> make_gdk_desktop();
// The monitors as GDK reports them now.
std::vector<commands::Monitor> gdk_monitors();
// The monitor of one GDK monitor object.
commands::Monitor monitor_of(GdkMonitor* monitor);

// A new pixbuf holding a copy of the image's pixels.
GdkPixbuf* pixbuf_of(const commands::Image& image);

// `window` gives the window "main", or null before it exists and after it closed.
std::unique_ptr<commands::MenuPresenter> make_gtk_menu_presenter(
    commands::ShellServices& services, std::function<MenuWindow*()> window);

// Builds GTK menus from the model; an activated item reaches
// ShellServices::activate. With `accelerators`, items' shortcuts work while
// the group is attached to a window; otherwise they are only shown.
GtkWidget* build_gtk_menu(commands::ShellServices& services, const commands::MenuNode& menu,
                          GtkAccelGroup* accelerators);
GtkWidget* build_gtk_menu_bar(commands::ShellServices& services, const commands::MenuNode& menu,
                              GtkAccelGroup* accelerators);

std::unique_ptr<commands::TrayHost> make_appindicator_tray_host(commands::ShellServices& services);

// Whether a status-notifier host shows tray icons on this desktop: nothing
// when one does, else why not. Answers on the main thread, possibly later.
void check_status_notifier_host(std::function<void(std::optional<std::string> refusal)> done);

}  // namespace velloscape::webview::gtk
