/*
 * Describes the displays through GDK for the shell's Desktop interface. monitor_of turns one
 * GdkMonitor into a Monitor whose geometry and work area are multiplied by that monitor's integer
 * scale factor, and gdk_monitors does this for every monitor of the default display. GdkDesktop
 * answers the whole list, the primary monitor and the pointer's position from the same default
 * display. Each call reads GDK anew, so no state is kept between calls.
 */
#include "webview/gtk/command_forms.hpp"

namespace velloscape::webview::gtk {

// The command interfaces this file gives a GTK form.
using namespace commands;

namespace {

// The plug-name call takes an index, so the monitor's index is found by comparing pointers. When
// no index matches or no plug name comes back, the model string is used, and nothing when GDK
// gives neither.
std::optional<std::string> monitor_name(GdkDisplay* display, GdkMonitor* monitor) {
  // The output's name ("HDMI-1") is only offered through the screen's older interface.
  GdkScreen* screen = gdk_display_get_default_screen(display);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) != monitor) continue;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gchar* plug = gdk_screen_get_monitor_plug_name(screen, i);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (plug) {
      std::string name(plug);
      g_free(plug);
      return name;
    }
  }
  if (const char* model = gdk_monitor_get_model(monitor)) return std::string(model);
  return std::nullopt;
}

// GDK's logical coordinates become physical pixels, widened to 64 bits before the multiply; for
// example, x = 1280 at scale 2 gives 2560.
PhysicalPosition scaled(int x, int y, int scale) {
  return {std::int64_t(x) * scale, std::int64_t(y) * scale};
}
PhysicalSize scaled_size(int width, int height, int scale) {
  return {std::int64_t(width) * scale, std::int64_t(height) * scale};
}

class GdkDesktop final : public Desktop {
 public:
  std::vector<Monitor> monitors() const override { return gdk_monitors(); }

  std::optional<Monitor> primary_monitor() const override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (!primary) return std::nullopt;
    return monitor_of(primary);
  }

  // Any missing display, seat or pointer gives nothing rather than a guessed position.
  std::optional<PhysicalPosition> cursor_position() const override {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The position is scaled by the factor of the monitor under the point, or by 1 when no monitor
    // lies there.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    return scaled(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
  }
};

}  // namespace

Monitor monitor_of(GdkMonitor* monitor) {
  GdkDisplay* display = gdk_monitor_get_display(monitor);
  // An integer factor: a 1920x1080 logical geometry at scale 2 gives a 3840x2160 physical size.
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{}, work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  Monitor described;
  described.name = monitor_name(display, monitor);
  described.position = scaled(geometry.x, geometry.y, scale);
  described.size = scaled_size(geometry.width, geometry.height, scale);
  described.work_area_position = scaled(work_area.x, work_area.y, scale);
  described.work_area_size = scaled_size(work_area.width, work_area.height, scale);
  described.scale_factor = scale;
  return described;
}

std::vector<Monitor> gdk_monitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  // Without a default display the list is empty.
  if (!display) return monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(monitor_of(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

std::unique_ptr<Desktop> make_gdk_desktop() {
  return std::make_unique<GdkDesktop>();
}

}  // namespace velloscape::webview::gtk
