#pragma once
// Clicks the desktop's status-notifier host reports on the shell's tray icons.
// Main thread.

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velloscape::webview::gtk {

// "left" or "middle", and where on the screen, when the host tells it.
using TrayClick =
    std::function<void(std::string_view button, std::optional<std::pair<int, int>> position)>;

// The object path under which AppIndicator publishes the icon `indicator_id`
// (made of letters, digits and "_" only).
std::string tray_item_path(std::string_view indicator_id);

void watch_tray_clicks(const std::string& object_path, TrayClick on_click);
void unwatch_tray_clicks(const std::string& object_path);

}  // namespace velloscape::webview::gtk
