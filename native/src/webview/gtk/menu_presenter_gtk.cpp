/*
 * Gives menus a GTK form for the shell. popup builds a short-lived GtkMenu from a MenuNode tree
 * and opens it at a point over the main window, then destroys it from an idle callback once it
 * closes. set_window_menu stores a tree as window_menu_ and rebuilds the window's menu bar through
 * MenuWindow::set_menu_bar. menus_changed defers that rebuild to one idle callback, guarded by
 * rebuild_pending_. The window is fetched through the callback on each use, so a window that is
 * gone yields an error or nothing.
 */
#include "webview/commands/command_set.hpp"
#include "webview/gtk/command_forms.hpp"

#include <cmath>

namespace velloscape::webview::gtk {

// The command interfaces this file gives a GTK form.
using namespace commands;

namespace {

class GtkMenuPresenter final : public MenuPresenter {
 public:
  GtkMenuPresenter(ShellServices& services, std::function<MenuWindow*()> window)
      : services_(services), window_(std::move(window)) {}

  std::expected<void, std::string> popup(std::shared_ptr<MenuNode> menu,
                                         std::optional<PointArgument> position) override {
    // The callback may give null when there is no main window.
    MenuWindow* main = window_();
    if (!main) return std::unexpected(std::string(commands::window_missing_text));
    GtkWidget* toplevel = GTK_WIDGET(main->window());
    GdkWindow* surface = gtk_widget_get_window(toplevel);
    // A menu needs a realized and visible toplevel to anchor to.
    if (!surface || !gtk_widget_get_visible(toplevel)) {
      return std::unexpected(std::string("the window is not shown, so a menu cannot open over it"));
    }
    int x = 0, y = 0;
    if (position) {
      if (!std::isfinite(position->x) || !std::isfinite(position->y)) {
        return std::unexpected(std::string("the menu's position must be finite"));
      }
      // The page's CSS pixels, from the web view's corner, to the window's.
      auto clamp = [](double value) { return int(std::clamp(value, -1e6, 1e6)); };
      // Turns the point from the web view's coordinates into the toplevel's, so a menu bar above
      // the view shifts it down by the bar's height.
      gtk_widget_translate_coordinates(main->view_widget(), toplevel, clamp(position->x),
                                       clamp(position->y), &x, &y);
    } else {
      GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(toplevel));
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      // Without a given position the pointer's place over the window is used; with no pointer the
      // menu opens at 0,0.
      if (pointer) gdk_window_get_device_position(surface, pointer, &x, &y, nullptr);
    }
    GtkWidget* shown = build_gtk_menu(services_, *menu, nullptr);
    // Takes the floating reference, so the menu stays owned here until the idle callback or the
    // failure path below unrefs it.
    g_object_ref_sink(shown);
    gtk_menu_attach_to_widget(GTK_MENU(shown), toplevel, nullptr);
    // Destroyed once closed, after the chosen item's activation has run.
    g_signal_connect(shown, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                       // The flag makes repeated deactivate signals queue only one destroy, and
                       // the idle callback runs after the chosen item's activate handler has
                       // finished.
                       if (g_object_get_data(G_OBJECT(shell), "velloscape-closing")) return;
                       g_object_set_data(G_OBJECT(shell), "velloscape-closing", GINT_TO_POINTER(1));
                       g_idle_add(
                           +[](gpointer data) -> gboolean {
                             gtk_widget_destroy(GTK_WIDGET(data));
                             g_object_unref(data);
                             return G_SOURCE_REMOVE;
                           },
                           shell);
                     }),
                     nullptr);
    // A 1×1 rectangle at the point, with both gravities north-west, puts the menu's top-left
    // corner at the point.
    GdkRectangle anchor{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(shown), surface, &anchor, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
    // An invisible menu means the popup failed. It is destroyed here only if deactivate has not
    // already queued its destruction, so it is never destroyed twice.
    if (!gtk_widget_get_visible(shown)) {
      if (!g_object_get_data(G_OBJECT(shown), "velloscape-closing")) {
        gtk_widget_destroy(shown);
        g_object_unref(shown);
      }
      return std::unexpected(
          std::string("the menu could not be opened: the pointer or keyboard is held elsewhere"));
    }
    return {};
  }

  std::expected<void, std::string> set_window_menu(std::shared_ptr<MenuNode> menu) override {
    MenuWindow* main = window_();
    // Checked here as well so the caller gets an error when there is no window; rebuild alone
    // would just return.
    if (!main) return std::unexpected(std::string(commands::window_missing_text));
    window_menu_ = std::move(menu);
    rebuild();
    return {};
  }

  std::shared_ptr<MenuNode> window_menu() const override { return window_menu_; }

  void menus_changed() override {
    // Nothing happens without a window menu, and a rebuild already queued covers this change too.
    if (!window_menu_ || rebuild_pending_) return;
    // Not now: the change may come from an item of the bar being activated.
    rebuild_pending_ = true;
    g_idle_add(
        +[](gpointer self) -> gboolean {
          auto* presenter = static_cast<GtkMenuPresenter*>(self);
          presenter->rebuild_pending_ = false;
          presenter->rebuild();
          return G_SOURCE_REMOVE;
        },
        this);
  }

 private:
  // Each rebuild makes a new bar and accelerator group. set_menu_bar takes its own reference to
  // the group, so the unref below leaves the window as its owner.
  void rebuild() {
    MenuWindow* main = window_();
    if (!main) return;
    if (!window_menu_) {
      main->set_menu_bar(nullptr, nullptr);
      return;
    }
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    GtkWidget* bar = build_gtk_menu_bar(services_, *window_menu_, accelerators);
    main->set_menu_bar(bar, accelerators);
    g_object_unref(accelerators);
  }

  ShellServices& services_;
  std::function<MenuWindow*()> window_;
  std::shared_ptr<MenuNode> window_menu_;
  bool rebuild_pending_ = false;
};

}  // namespace

std::unique_ptr<MenuPresenter> make_gtk_menu_presenter(ShellServices& services,
                                                       std::function<MenuWindow*()> window) {
  return std::make_unique<GtkMenuPresenter>(services, std::move(window));
}

}  // namespace velloscape::webview::gtk
