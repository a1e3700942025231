/*
 * Shows a tray icon through libayatana-appindicator and reports its clicks and scrolls as events.
 * AppIndicatorHost::create first asks check_status_notifier_host whether a tray host is there, and
 * only then builds an AppIndicatorIcon and calls start. start creates the indicator, watches its
 * clicks, hooks its scroll signal and applies every option through the same setters callers use
 * later. The indicator can only show a named icon from a folder, so each image is written as a PNG
 * under a fresh name and the previous file is deleted afterwards. Menu changes are deferred to an
 * idle callback, which the destructor cancels.
 */
#include "webview/gtk/command_forms.hpp"
#include "webview/gtk/gobject_ptr.hpp"
#include "webview/gtk/tray_clicks.hpp"

#include <fmt/format.h>
#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velloscape::webview::gtk {

// The command interfaces this file gives a GTK form.
using namespace commands;

namespace {

// Icon files and indicators are named from one count, so that none is reused
// while the desktop may still read it.
unsigned next_serial() {
  // One counter feeds both icon file names and indicator ids; the first call returns 1.
  static unsigned serial = 0;
  return ++serial;
}

std::string default_icon_folder(std::string_view identifier) {
  // The runtime folder is used only when it is set and absolute; otherwise the temp folder gets
  // the user id in its name, so each user's folder differs.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    return fmt::format("{}/{}/tray-icons", runtime, identifier);
  }
  return fmt::format("{}/{}-{}/tray-icons", g_get_tmp_dir(), identifier, ::getuid());
}

std::string_view direction_name(GdkScrollDirection direction) {
  switch (direction) {
    case GDK_SCROLL_UP:
      return "up";
    case GDK_SCROLL_DOWN:
      return "down";
    case GDK_SCROLL_LEFT:
      return "left";
    case GDK_SCROLL_RIGHT:
      return "right";
    default:
      // GDK_SCROLL_SMOOTH and any value not listed above.
      return "smooth";
  }
}

// Owns the indicator, the icon file on disk, the click watch and the pending idle rebuild; each is
// released in the destructor.
class AppIndicatorIcon final : public TrayIcon {
 public:
  AppIndicatorIcon(ShellServices& services, TrayOptions options, TrayEventSink events)
      : services_(services), options_(std::move(options)), events_(std::move(events)) {}

  // The click watch and the idle source both call back into this object, so they go first; the
  // icon file is deleted after the indicator is gone.
  ~AppIndicatorIcon() override {
    if (!object_path_.empty()) unwatch_tray_clicks(object_path_);
    if (rebuild_source_) g_source_remove(rebuild_source_);
    indicator_.reset();  // leaves the desktop's tray
    remove_icon_file();
  }

  // Must succeed before any setter is used, since the setters all use indicator_. Characters other
  // than ASCII letters and digits become '_': identifier "my.app" with serial 3 gives indicator id
  // "my_app_tray_3".
  std::expected<void, std::string> start() {
    std::string identifier = services_.app.context().identifier;
    for (char& c : identifier) {
      if (!g_ascii_isalnum(c)) c = '_';
    }
    // The folder is checked before the indicator exists, so a bad temp_dir fails with nothing
    // created.
    if (auto folder = use_folder(options_.temp_dir); !folder) return folder;
    std::string indicator_id = fmt::format("{}_tray_{}", identifier, next_serial());
    indicator_.reset(
        app_indicator_new(indicator_id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    // Clicks come through the item's object path, not the indicator; each is sent as a "click"
    // event with the button and, when known, the position.
    object_path_ = tray_item_path(indicator_id);
    watch_tray_clicks(object_path_,
                      [this](std::string_view button, std::optional<std::pair<int, int>> position) {
                        nlohmann::json details = {{"button", button}};
                        if (position)
                          details["position"] = {{"x", position->first}, {"y", position->second}};
                        events_("click", std::move(details));
                      });
    g_signal_connect(
        indicator_.get(), "scroll-event",
        G_CALLBACK(+[](AppIndicator*, gint delta, GdkScrollDirection direction, gpointer self) {
          static_cast<AppIndicatorIcon*>(self)->events_(
              "scroll", {{"delta", delta}, {"direction", direction_name(direction)}});
        }),
        this);
    // A failed icon ends start; the other options are then not applied.
    if (auto shown = set_icon(options_.icon); !shown) return shown;
    set_tooltip(options_.tooltip);
    set_title(options_.title);
    set_menu(options_.menu);
    set_visible(options_.visible);
    return {};
  }

  std::expected<void, std::string> set_icon(std::shared_ptr<Image> icon) override {
    // The caller's choice, null included, is stored before the fallback is chosen, so set_temp_dir
    // later redraws the same choice.
    options_.icon = icon;
    if (!icon) {
      // The application's own icon.
      const Icon& fallback = services_.app.context().default_icon;
      if (!fallback.rgba.empty()) {
        icon = std::make_shared<Image>(std::uint32_t(fallback.width),
                                       std::uint32_t(fallback.height), fallback.rgba);
      }
    }
    // With no icon and no application icon, the indicator keeps whatever it showed.
    if (!icon) return {};
    GObjectPtr<GdkPixbuf> pixbuf(pixbuf_of(*icon));
    // Trays show icons of a few dozen pixels: a large image is written small.
    constexpr int largest = 256;
    if (icon->width() > largest || icon->height() > largest) {
      // The longer side becomes 256 and the other keeps the ratio: 1024x512 gives scale 0.25 and
      // 256x128; 300x1 gives 256x0, raised to 1.
      double scale = double(largest) / std::max(icon->width(), icon->height());
      int width = std::max(1, int(icon->width() * scale));
      int height = std::max(1, int(icon->height() * scale));
      pixbuf.reset(gdk_pixbuf_scale_simple(pixbuf.get(), width, height, GDK_INTERP_BILINEAR));
    }
    // A new name every time, so the host cannot show a cached image under an old name.
    std::string name = fmt::format("velloscape-tray-{}-{}", ::getpid(), next_serial());
    std::string file = fmt::format("{}/{}.png", folder_, name);
    GError* error = nullptr;
    if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", &error, nullptr)) {
      std::string why =
          fmt::format("failed to write the tray icon to {}: {}", file, error->message);
      g_error_free(error);
      return std::unexpected(why);
    }
    // Set each time because set_temp_dir may have changed folder_.
    app_indicator_set_icon_theme_path(indicator_.get(), folder_.c_str());
    // The tooltip, or an empty text, goes along as the icon's description.
    app_indicator_set_icon_full(indicator_.get(), name.c_str(),
                                options_.tooltip.value_or("").c_str());
    // The old file is deleted only once the indicator points at the new one.
    remove_icon_file();
    icon_file_ = file;
    return {};
  }

  // The status-notifier item's title: the text hosts show when the pointer rests on it.
  void set_tooltip(std::optional<std::string> tooltip) override {
    options_.tooltip = std::move(tooltip);
    // Without a tooltip the product name is shown.
    app_indicator_set_title(indicator_.get(), options_.tooltip
                                                  ? options_.tooltip->c_str()
                                                  : services_.app.context().product_name.c_str());
  }

  // The label hosts show beside the icon.
  void set_title(std::optional<std::string> title) override {
    options_.title = std::move(title);
    const char* text = options_.title ? options_.title->c_str() : "";
    // The same text is the label and its size guide; no title clears the label.
    app_indicator_set_label(indicator_.get(), text, text);
  }

  void set_menu(std::shared_ptr<MenuNode> menu) override {
    options_.menu = std::move(menu);
    rebuild_menu();
  }

  void set_visible(bool visible) override {
    options_.visible = visible;
    // Passive status hides the icon without destroying the indicator.
    app_indicator_set_status(indicator_.get(),
                             visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  }

  // The host decides what a left click does: hosts that ask the icon to act
  // send a click, others open the menu whatever the icon asks. Kept for the
  // platforms where the icon decides.
  void set_show_menu_on_left_click(bool show) override { options_.show_menu_on_left_click = show; }

  std::expected<void, std::string> set_temp_dir(std::optional<std::string> path) override {
    // On failure neither folder_ nor the options change; on success the icon is written again into
    // the new folder and the old file is deleted.
    if (auto folder = use_folder(path); !folder) return folder;
    options_.temp_dir = std::move(path);
    return set_icon(options_.icon);
  }

  void menus_changed() override {
    // At most one rebuild is pending; with no menu set there is nothing to rebuild.
    if (rebuild_source_ || !options_.menu) return;
    // Not now: the change may come from an item of this menu being activated.
    rebuild_source_ = g_idle_add(
        +[](gpointer self) -> gboolean {
          auto* icon = static_cast<AppIndicatorIcon*>(self);
          // Cleared before rebuilding, so a change made during the rebuild schedules another.
          icon->rebuild_source_ = 0;
          icon->rebuild_menu();
          return G_SOURCE_REMOVE;
        },
        this);
  }

 private:
  std::expected<void, std::string> use_folder(const std::optional<std::string>& path) {
    std::string folder = path ? *path : default_icon_folder(services_.app.context().identifier);
    if (!g_path_is_absolute(folder.c_str())) {
      return std::unexpected(
          fmt::format("the tray's icon folder must be an absolute path, not `{}`", folder));
    }
    // Mode 0700 keeps the folder to its owner; existing folders are accepted.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      return std::unexpected(fmt::format("failed to create the tray's icon folder {}: {}", folder,
                                         std::strerror(errno)));
    }
    // Stored only after the folder exists, so a failure leaves the previous folder in use.
    folder_ = folder;
    return {};
  }

  void rebuild_menu() {
    // The indicator takes the menu over and drops the one before.
    GtkWidget* menu =
        options_.menu ? build_gtk_menu(services_, *options_.menu, nullptr) : gtk_menu_new();
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu));
  }

  void remove_icon_file() {
    // The unlink result is ignored; the path is forgotten either way.
    if (!icon_file_.empty()) g_unlink(icon_file_.c_str());
    icon_file_.clear();
  }

  ShellServices& services_;
  TrayOptions options_;
  TrayEventSink events_;
  GObjectPtr<AppIndicator> indicator_;
  std::string folder_;
  std::string icon_file_;
  std::string object_path_;
  // Zero means no idle rebuild is pending.
  guint rebuild_source_ = 0;
};

class AppIndicatorHost final : public TrayHost {
 public:
  explicit AppIndicatorHost(ShellServices& services) : services_(services) {}

  void create(TrayOptions options, TrayEventSink events, Created done) override {
    // The host check may answer later; the icon is built only when there is no refusal, and an
    // icon whose start fails is destroyed after its error goes to done.
    check_status_notifier_host(
        [this, options = std::move(options), events = std::move(events),
         done = std::move(done)](std::optional<std::string> refusal) mutable {
          if (refusal) return done(std::unexpected(*refusal));
          auto icon =
              std::make_unique<AppIndicatorIcon>(services_, std::move(options), std::move(events));
          if (auto started = icon->start(); !started) return done(std::unexpected(started.error()));
          done(std::unique_ptr<TrayIcon>(std::move(icon)));
        });
  }

 private:
  ShellServices& services_;
};

}  // namespace

// The only way out of this file to the tray host.
std::unique_ptr<TrayHost> make_appindicator_tray_host(ShellServices& services) {
  return std::make_unique<AppIndicatorHost>(services);
}

}  // namespace velloscape::webview::gtk
