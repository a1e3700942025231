/*
 * Turns a MenuNode tree into GTK menu widgets. build_gtk_menu and build_gtk_menu_bar create a
 * shell and fill it item by item through build_item, which recurses into submenus with the same
 * accelerator group. Each item gets an accel label, an optional icon, its enabled state and an
 * accelerator. Each item that is not a submenu or separator also gets an activate handler. That
 * handler calls ShellServices::activate on the node while the node still exists. With a group,
 * accelerators work as shortcuts; without one, they are only shown on the label.
 */
#include "platform/ascii.hpp"
#include "webview/gtk/command_forms.hpp"
#include "webview/gtk/gobject_ptr.hpp"

namespace velloscape::webview::gtk {

// The command interfaces this file gives a GTK form.
using namespace commands;

namespace {

// What an item's "activate" handler needs; freed with the widget.
struct Activation {
  // Kept as a pointer so the struct can be freed by the closure's destroy notify.
  ShellServices* services;
  // Weak so the widget never keeps the node alive; once the node is gone, activating the item does
  // nothing.
  std::weak_ptr<MenuNode> item;
};

// X key names for the accelerators' canonical keys.
std::string key_name(const std::string& key) {
  // Single characters are mapped to their key names, and any other character is lowercased; e.g.
  // "A" becomes "a" and "=" becomes "equal".
  if (key.size() == 1) {
    switch (key.front()) {
      case '=':
        return "equal";
      case '-':
        return "minus";
      case ',':
        return "comma";
      case '.':
        return "period";
      case '/':
        return "slash";
      case ';':
        return "semicolon";
      case '\'':
        return "apostrophe";
      case '[':
        return "bracketleft";
      case ']':
        return "bracketright";
      case '\\':
        return "backslash";
      case '`':
        return "grave";
      default:
        return std::string(1, platform::ascii::to_lower(key.front()));
    }
  }
  // Longer names are translated where they differ and otherwise passed through as written.
  if (key == "Enter") return "Return";
  if (key == "Backspace") return "BackSpace";
  if (key == "PageUp") return "Page_Up";
  if (key == "PageDown") return "Page_Down";
  if (key == "Plus") return "plus";
  if (key == "Space") return "space";
  return key;  // Tab, Escape, Delete, Insert, Home, End, Up, Down, Left, Right, F1..F24
}

void apply_accelerator(GtkWidget* item, GtkWidget* label, const Accelerator& accelerator,
                       GtkAccelGroup* group) {
  // A name GDK does not know gives GDK_KEY_VoidSymbol, and the item then gets no accelerator.
  guint key = gdk_keyval_from_name(key_name(accelerator.key).c_str());
  if (key == GDK_KEY_VoidSymbol) return;
  auto modifiers = GdkModifierType(
      (accelerator.control ? GDK_CONTROL_MASK : 0) | (accelerator.shift ? GDK_SHIFT_MASK : 0) |
      (accelerator.alt ? GDK_MOD1_MASK : 0) | (accelerator.super ? GDK_SUPER_MASK : 0));
  // With a group the shortcut both works and shows; without one, as in popup menus, only the label
  // displays it.
  if (group) {
    gtk_widget_add_accelerator(item, "activate", group, key, modifiers, GTK_ACCEL_VISIBLE);
  } else if (label && GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
  }
}

// The item's label, with its icon in front when it has one.
GtkWidget* label_for(GtkWidget* item, const MenuNode& node, GtkWidget** label_out) {
  // *label_out always gets the accel label, even when a box is returned, so apply_accelerator can
  // reach the label.
  GtkWidget* label = gtk_accel_label_new(node.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  *label_out = label;
  if (!node.icon) return label;
  GObjectPtr<GdkPixbuf> full(pixbuf_of(*node.icon));
  int size = 16;
  // The menu icon size replaces the default of 16 when the lookup succeeds; the icon is scaled to
  // a square of that side whatever its shape.
  gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, nullptr);
  GObjectPtr<GdkPixbuf> small(gdk_pixbuf_scale_simple(full.get(), size, size, GDK_INTERP_BILINEAR));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(small.get()), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  return box;
}

GtkWidget* build_item(ShellServices& services, const std::shared_ptr<MenuNode>& node,
                      GtkAccelGroup* group) {
  GtkWidget* item = nullptr;
  GtkWidget* label = nullptr;
  switch (node->menu_kind()) {
    case MenuKind::separator:
      return gtk_separator_menu_item_new();
    case MenuKind::check:
      // The check state is set before the activate handler below is connected, so setting it does
      // not reach ShellServices::activate.
      item = gtk_check_menu_item_new();
      // Set before the handler is connected: setting it activates the item.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
      break;
    // A node of kind menu is built as a plain item.
    case MenuKind::menu:  // never an item (the model refuses it)
    case MenuKind::submenu:
    case MenuKind::item:
    case MenuKind::predefined:
      item = gtk_menu_item_new();
      break;
  }
  gtk_container_add(GTK_CONTAINER(item), label_for(item, *node, &label));
  gtk_widget_set_sensitive(item, node->enabled);
  // A submenu item gets no accelerator and no activate handler; its children carry their own.
  if (node->menu_kind() == MenuKind::submenu) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_gtk_menu(services, *node, group));
    return item;
  }
  if (node->accelerator) apply_accelerator(item, label, *node->accelerator, group);
  g_signal_connect_data(
      item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
        auto* activation = static_cast<Activation*>(data);
        if (auto node = activation->item.lock()) activation->services->activate(*node);
      }),
      new Activation{&services, node},
      [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
  return item;
}

void fill(ShellServices& services, GtkMenuShell* shell, const MenuNode& menu,
          GtkAccelGroup* group) {
  for (const auto& node : menu.items)
    gtk_menu_shell_append(shell, build_item(services, node, group));
}

}  // namespace

GtkWidget* build_gtk_menu(ShellServices& services, const MenuNode& menu,
                          GtkAccelGroup* accelerators) {
  GtkWidget* shell = gtk_menu_new();
  // Lets the menu's items use the shared group for their accelerators.
  if (accelerators) gtk_menu_set_accel_group(GTK_MENU(shell), accelerators);
  fill(services, GTK_MENU_SHELL(shell), menu, accelerators);
  gtk_widget_show_all(shell);
  return shell;
}

// The bar itself gets no group; its items' accelerators are still added to `accelerators` by
// apply_accelerator.
GtkWidget* build_gtk_menu_bar(ShellServices& services, const MenuNode& menu,
                              GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  fill(services, GTK_MENU_SHELL(bar), menu, accelerators);
  gtk_widget_show_all(bar);
  return bar;
}

}  // namespace velloscape::webview::gtk
