#pragma once
// The GTK backend's forms of what the facilities need of the platform (the
// shell's application hands them over: App::route_toolkit_log_records,
// App::open_instance_channel).

#include "webview/single_instance.hpp"

#include <memory>
#include <string>

namespace velloscape::webview::gtk {

// Sends GLib's records (and so GTK's and WebKit's) to the process-wide log
// interface, their log domain as the target. Their debug and info records pass
// only when G_MESSAGES_DEBUG names the domain or "all", as GLib's own output
// does. Safe to call more than once.
void route_glib_records();

// The hand-off channel: an flock on "<identifier>-sim" and a Unix socket
// "<identifier>-sic" in $XDG_RUNTIME_DIR (else a private folder below /tmp),
// served on the default GLib main context.
std::unique_ptr<InstanceChannel> make_instance_channel(std::string identifier);

}  // namespace velloscape::webview::gtk
