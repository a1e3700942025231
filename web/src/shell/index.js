// The page's way to the native side: the program's own commands, and the
// shell's commands by group (docs/shell-commands.md describes each one).
import { invoke } from './core.js';

export { SHELL_MISSING, errorText, hasShell, invoke, listen } from './core.js';
export { app, APP_EVENTS } from './app.js';
export { event } from './event.js';
export { image } from './image.js';
export { menu } from './menu.js';
export { path } from './path.js';
export { resources } from './resources.js';
export { tray } from './tray.js';
export { mainWindow, webview } from './window.js';
export { deepLink } from './deepLink.js';

export const windowCommands = {
  minimize: () => invoke('plugin:window|minimize', {}),
  toggleMaximize: () => invoke('plugin:window|toggle_maximize', {}),
  close: () => invoke('plugin:window|close', {}),
  isMaximized: () => invoke('plugin:window|is_maximized', {}),
};

export const commands = {
  getProxyPort: () => invoke('get_proxy_port'),
  getProxyStats: () => invoke('get_proxy_stats'),
  getSystemStats: () => invoke('get_system_stats'),
  checkNetbirdStatus: () => invoke('check_netbird_status'),
  login: (authServerUrl) => invoke('login_via_netbird', { authServerUrl }),
  invalidateToken: (token) => invoke('invalidate_token', { token }),
  openBrowserUrl: (url) => invoke('open_browser_url', { url }),
  downloadAndInstallUpdate: (url, filename) => invoke('download_and_install_update', { url, filename }),
  currentDeepLinks: () => invoke('plugin:deep-link|get_current', {}),
  appVersion: () => invoke('plugin:app|version', {}),
};
