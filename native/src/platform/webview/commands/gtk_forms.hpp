#pragma once
// The Linux forms of the shell's command interfaces, on GTK 3, gdk-pixbuf and
// Ayatana AppIndicator. Main thread only.

#include "platform/webview/commands/shell_services.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace velloscape::platform::webview {
class MainWindow;
}

namespace velloscape::platform::webview::commands {

std::unique_ptr<Desktop> make_gdk_desktop();
// The monitors as GDK reports them now.
std::vector<Monitor> gdk_monitors();
// The monitor of one GDK monitor object.
Monitor monitor_of(GdkMonitor* monitor);

// A new pixbuf holding a copy of the image's pixels.
GdkPixbuf* pixbuf_of(const Image& image);

std::unique_ptr<MenuPresenter> make_gtk_menu_presenter(ShellServices& services,
                                                       std::function<MainWindow*()> window);

// Builds GTK menus from the model; an activated item reaches
// ShellServices::activate. With `accelerators`, items' shortcuts work while
// the group is attached to a window; otherwise they are only shown.
GtkWidget* build_gtk_menu(ShellServices& services, const MenuNode& menu,
                          GtkAccelGroup* accelerators);
GtkWidget* build_gtk_menu_bar(ShellServices& services, const MenuNode& menu,
                              GtkAccelGroup* accelerators);

std::unique_ptr<TrayHost> make_appindicator_tray_host(ShellServices& services);

// Whether a status-notifier host shows tray icons on this desktop: nothing
// when one does, else why not. Answers on the main thread, possibly later.
void check_status_notifier_host(std::function<void(std::optional<std::string> refusal)> done);

}  // namespace velloscape::platform::webview::commands
