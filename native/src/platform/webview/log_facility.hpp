#pragma once
// The log facility: from its set-up on, every record of the process, at every
// level, goes to standard output and to "<product>.log" in the identifier's
// "logs" folder of the user's data folder, which is begun anew at 40000 bytes.

#include "platform/webview/app.hpp"

namespace velloscape::platform::webview {

class LogFacility final : public Facility {
 public:
  // Creates the log folder, opens the file and installs the sink; a folder or
  // file that cannot be made ends the process before any window exists. Then
  // routes the records of GLib, GTK and WebKit into the log interface.
  void setup(App& app) override;
};

// Sends GLib's records (and so GTK's and WebKit's) to the process-wide log
// interface, their log domain as the target. Their debug and info records pass
// only when G_MESSAGES_DEBUG names the domain or "all", as GLib's own output
// does. Safe to call more than once.
void route_glib_records();

}  // namespace velloscape::platform::webview
