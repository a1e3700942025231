#pragma once
// The log facility: from its set-up on, every record of the process, at every
// level, goes to standard output and to "<product>.log" in the identifier's
// "logs" folder of the user's data folder, which is begun anew at 40000 bytes.

#include "webview/app.hpp"

namespace velloscape::webview {

class LogFacility final : public Facility {
 public:
  // Creates the log folder, opens the file and installs the sink; a folder or
  // file that cannot be made ends the process before any window exists. Then
  // routes the toolkit's records into the log interface (App::route_toolkit_log_records).
  void setup(App& app) override;
};

}  // namespace velloscape::webview
