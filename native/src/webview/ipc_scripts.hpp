#pragma once
#include <string_view>

namespace velloscape::webview {

// The name of the script message handler and of the isolated script world that
// alone can reach it.
inline constexpr const char* ipc_world_name = "velloscape-ipc";
inline constexpr const char* ipc_handler_name = "velloscape";

// Defines window.__VELLOSCAPE_INTERNALS__ (invoke, listen, dispatch) in the
// page's own world; calls travel by window.postMessage to the isolated world.
extern const std::string_view page_world_script;

// Runs in the isolated world of the top frame: relays the page's calls to the
// native handler with the frame's origin, posts the answers back, and turns
// presses on the drag region into window moves.
extern const std::string_view isolated_world_script;

}  // namespace velloscape::webview
