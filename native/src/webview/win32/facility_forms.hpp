#pragma once
// The Windows forms of what the facilities need of the platform.

#include "webview/single_instance.hpp"

#include <memory>
#include <string>

namespace velloscape::webview::win32 {

// The hand-off channel: the named mutex "<identifier>-sim" and a hidden
// receiver window of class "<identifier>-sic" that takes WM_COPYDATA.
std::unique_ptr<InstanceChannel> make_instance_channel(std::string identifier);

}  // namespace velloscape::webview::win32
