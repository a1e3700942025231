#pragma once
#include "webview/invocation.hpp"

namespace velloscape::shell {

// The shell's command handler: true when the name is one of the program's
// commands (the call is then answered here or by the task started here); false,
// with the call unanswered, for any other name.
bool dispatch_command(webview::Invocation invocation);

}  // namespace velloscape::shell
