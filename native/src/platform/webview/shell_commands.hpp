#pragma once

namespace velloscape::platform::webview {

class ShellApp;

// The shell's own commands the page may call (as far as the grant table lets
// it): the window, the application's identity, events and the inspector.
void register_shell_commands(ShellApp& app);

}  // namespace velloscape::platform::webview
