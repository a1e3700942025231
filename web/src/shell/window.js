// The window "main", its web view and the displays. Sizes and positions are
// physical pixels.
import { invoke } from './core.js';

const call = (name) => () => invoke(`plugin:window|${name}`);

// Named mainWindow, not window, so that importing it never hides the global.
export const mainWindow = {
  close: call('close'),
  minimize: call('minimize'),
  toggleMaximize: call('toggle_maximize'),
  internalToggleMaximize: call('internal_toggle_maximize'),
  isMaximized: call('is_maximized'),
  isMinimized: call('is_minimized'),
  isFullscreen: call('is_fullscreen'),
  isFocused: call('is_focused'),
  isVisible: call('is_visible'),
  isDecorated: call('is_decorated'),
  isResizable: call('is_resizable'),
  isMaximizable: call('is_maximizable'),
  isMinimizable: call('is_minimizable'),
  isClosable: call('is_closable'),
  isEnabled: call('is_enabled'),
  isAlwaysOnTop: call('is_always_on_top'),
  title: call('title'),
  theme: call('theme'),
  scaleFactor: call('scale_factor'),
  innerSize: call('inner_size'),
  outerSize: call('outer_size'),
  innerPosition: call('inner_position'),
  outerPosition: call('outer_position'),
  getAllWindows: call('get_all_windows'),
  availableMonitors: call('available_monitors'),
  currentMonitor: call('current_monitor'),
  primaryMonitor: call('primary_monitor'),
  monitorFromPoint: (x, y) => invoke('plugin:window|monitor_from_point', { x, y }),
  cursorPosition: call('cursor_position'),
  // Mobile only: elsewhere they reject with "… is not available on this platform".
  activityName: call('activity_name'),
  sceneIdentifier: call('scene_identifier'),
};

export const webview = {
  getAllWebviews: () => invoke('plugin:webview|get_all_webviews'),
  toggleDevtools: () => invoke('plugin:webview|internal_toggle_devtools'),
  position: () => invoke('plugin:webview|webview_position'),
  size: () => invoke('plugin:webview|webview_size'),
};
