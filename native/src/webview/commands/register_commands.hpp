/*
 * Declares each command group's registration function and one call that runs them all on the same
 * ShellServices.
 */
#pragma once
// The shell's command groups; each registers its "plugin:{group}|…" names.

#include "webview/commands/shell_services.hpp"

namespace velloscape::webview::commands {

void register_app_commands(ShellServices& services);
void register_event_commands(ShellServices& services);
void register_image_commands(ShellServices& services);
void register_menu_commands(ShellServices& services);
void register_path_commands(ShellServices& services);
void register_resources_commands(ShellServices& services);
void register_tray_commands(ShellServices& services);
void register_webview_commands(ShellServices& services);
void register_window_commands(ShellServices& services);

// Each group is called once, in a fixed order, and adds its commands to `services`; the resources
// and tray groups capture it by reference, so it must outlive every command registered here.
inline void register_all_commands(ShellServices& services) {
  register_app_commands(services);
  register_event_commands(services);
  register_image_commands(services);
  register_menu_commands(services);
  register_path_commands(services);
  register_resources_commands(services);
  register_tray_commands(services);
  register_webview_commands(services);
  register_window_commands(services);
}

}  // namespace velloscape::webview::commands
