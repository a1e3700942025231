#pragma once
// The page's own origin: a small loopback HTTP server of the shell's (not the
// video proxy's) that answers from the embedded asset table. WebKit allows
// service workers only on http(s), so a custom scheme cannot carry the page.

#include "webview/config.hpp"

#include <cstdint>
#include <string>

namespace velloscape::webview {

// The preferred port: stable across runs, since storage and service-worker
// registrations are kept per origin.
std::uint16_t preferred_asset_port(std::string_view identifier);

// Binds 127.0.0.1 on the preferred port, else one of the nine after it, else a
// port the system chooses (with a warning: earlier runs' storage is then out of
// reach), starts serving on the shared run time and returns the origin
// ("http://127.0.0.1:<port>") taken from the socket actually bound.
std::string start_asset_server(const AssetTable& assets, std::string_view identifier);

}  // namespace velloscape::webview
