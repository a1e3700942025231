#pragma once
#include "webview/builder.hpp"

namespace velloscape::shell {

// The program's three facilities, in the order they are set up: single instance
// (a later launch brings the window "main" forward), URL scheme, log.
void register_facilities(webview::Builder& builder);

}  // namespace velloscape::shell
