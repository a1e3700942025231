#pragma once

namespace velloscape::shell {

// The body of the process: prepares the environment, binds the proxy's loopback
// listener, assembles the shell and runs it. Never returns.
[[noreturn]] void run_app();

}  // namespace velloscape::shell
