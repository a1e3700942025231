// Resizing a window without a frame: thin input-only borders lie over the web
// view along the window's edges and corners; each shows the resize cursor of
// its side and hands a press to the window manager's resize of that side.
#include "webview/gtk/main_window.hpp"

#include <array>

namespace velloscape::webview::gtk {

namespace {

// Logical pixels: a border thin enough to leave the page its clicks, corners
// a little larger so that a diagonal resize is easy to find.
constexpr int edge_thickness = 5;
constexpr int corner_size = 10;

struct Edge {
  GdkWindowEdge edge;
  const char* cursor;  // a CSS cursor name
  GtkAlign horizontal;
  GtkAlign vertical;
};

// Sides first, corners last: the overlay stacks later children on top, so a
// corner wins where it meets a side.
constexpr std::array<Edge, 8> edges = {{
    {GDK_WINDOW_EDGE_NORTH, "n-resize", GTK_ALIGN_FILL, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize", GTK_ALIGN_FILL, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_WEST, "w-resize", GTK_ALIGN_START, GTK_ALIGN_FILL},
    {GDK_WINDOW_EDGE_EAST, "e-resize", GTK_ALIGN_END, GTK_ALIGN_FILL},
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GTK_ALIGN_START, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GTK_ALIGN_END, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GTK_ALIGN_START, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GTK_ALIGN_END, GTK_ALIGN_END},
}};

gboolean on_press(GtkWidget* border, GdkEventButton* event, gpointer edge) {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  GtkWidget* toplevel = gtk_widget_get_toplevel(border);
  if (!GTK_IS_WINDOW(toplevel)) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(toplevel), static_cast<const Edge*>(edge)->edge,
                               int(event->button), int(event->x_root), int(event->y_root),
                               event->time);
  return TRUE;
}

// The cursor goes on the border's own input window (the one GTK delivers its
// presses from), where the web view's cursor changes cannot reach it.
void on_realize(GtkWidget* border, gpointer edge) {
  GdkWindow* parent = gtk_widget_get_window(border);
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(parent),
                                               static_cast<const Edge*>(edge)->cursor);
  for (GList* child = gdk_window_peek_children(parent); child; child = child->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
    if (owner == border) gdk_window_set_cursor(GDK_WINDOW(child->data), cursor);
  }
  if (cursor) g_object_unref(cursor);
}

}  // namespace

void MainWindow::add_resize_edges(GtkOverlay* overlay) {
  for (const Edge& edge : edges) {
    GtkWidget* border = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(border), FALSE);
    bool corner = edge.horizontal != GTK_ALIGN_FILL && edge.vertical != GTK_ALIGN_FILL;
    int width = corner ? corner_size : edge.horizontal == GTK_ALIGN_FILL ? -1 : edge_thickness;
    int height = corner ? corner_size : edge.vertical == GTK_ALIGN_FILL ? -1 : edge_thickness;
    gtk_widget_set_size_request(border, width, height);
    gtk_widget_set_halign(border, edge.horizontal);
    gtk_widget_set_valign(border, edge.vertical);
    gtk_widget_add_events(border, GDK_BUTTON_PRESS_MASK);
    auto* data = const_cast<Edge*>(&edge);
    g_signal_connect(border, "button-press-event", G_CALLBACK(on_press), data);
    g_signal_connect_after(border, "realize", G_CALLBACK(on_realize), data);
    gtk_overlay_add_overlay(overlay, border);
    resize_edges_.push_back(border);
  }
}

void MainWindow::show_resize_edges(bool shown) {
  for (GtkWidget* border : resize_edges_) gtk_widget_set_visible(border, shown);
}

}  // namespace velloscape::webview::gtk
