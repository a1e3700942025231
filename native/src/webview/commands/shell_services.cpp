/*
 * Implements the two ShellServices actions on menus: rebuilding every shown menu after a change,
 * and handling a user's activation of a menu item.
 */
#include "webview/commands/shell_services.hpp"

namespace velloscape::webview::commands {

namespace {

// Maps a predefined menu action onto the window: the editing actions run in the web view, and both
// close_window and quit close the window.
void run_action(ShellWindow& window, PredefinedAction action) {
  switch (action) {
    case PredefinedAction::undo:
      return window.run_edit_command(EditCommand::undo);
    case PredefinedAction::redo:
      return window.run_edit_command(EditCommand::redo);
    case PredefinedAction::cut:
      return window.run_edit_command(EditCommand::cut);
    case PredefinedAction::copy:
      return window.run_edit_command(EditCommand::copy);
    case PredefinedAction::paste:
      return window.run_edit_command(EditCommand::paste);
    case PredefinedAction::select_all:
      return window.run_edit_command(EditCommand::select_all);
    case PredefinedAction::minimize:
      return window.minimize();
    case PredefinedAction::maximize:
      return window.toggle_maximize();
    case PredefinedAction::close_window:
    case PredefinedAction::quit:
      return window.close();
  }
}

}  // namespace

void ShellServices::menus_changed() {
  if (menus) menus->menus_changed();
  for (const auto& [id, tray_icon] : resources.all_of<TrayResource>())
    tray_icon->icon->menus_changed();
}

void ShellServices::activate(MenuNode& item) {
  // A disabled item does nothing: no flip, no event and no action.
  if (!item.enabled) return;
  nlohmann::json payload = {{"id", item.id}, {"rid", item.rid}};
  if (item.menu_kind() == MenuKind::check) {
    // The flip comes before the event, so the payload's "checked" is the new state and the rebuild
    // shows it.
    item.checked = !item.checked;
    payload["checked"] = item.checked;
    menus_changed();
  }
  // The page hears of it first: closing the window ends the process.
  app.emit(menu_activated_event, payload);
  if (item.menu_kind() == MenuKind::predefined) {
    // No action runs when `window` is unset or returns null.
    if (ShellWindow* main = window ? window() : nullptr) run_action(*main, item.action);
  }
}

}  // namespace velloscape::webview::commands
