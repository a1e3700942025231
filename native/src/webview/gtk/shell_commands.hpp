#pragma once

namespace velloscape::webview::gtk {

class ShellApp;

// The shell's own commands the page may call (as far as the grant table lets
// it): window, webview and app queries, events, paths, images, menus, tray
// icons and the resource table. Everything they create is freed when the
// window closes.
void register_shell_commands(ShellApp& app);

}  // namespace velloscape::webview::gtk
