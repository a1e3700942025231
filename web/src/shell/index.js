// The page reaches the native side only through the object the shell injects.
// Everything here degrades to a clear "not available" error in a plain browser.

export const SHELL_MISSING = 'Native shell not available: this page is running outside Velloscape.';

function internals() {
  return typeof window !== 'undefined' ? window.__VELLOSCAPE_INTERNALS__ : undefined;
}

export function hasShell() {
  const api = internals();
  return !!api && typeof api.invoke === 'function';
}

// Rejects with the native error text itself, so screens can show it as it stands.
export function invoke(cmd, args = {}) {
  const api = internals();
  if (!api || typeof api.invoke !== 'function') return Promise.reject(SHELL_MISSING);
  try {
    return Promise.resolve(api.invoke(cmd, args));
  } catch (err) {
    return Promise.reject(err);
  }
}

// Resolves to an unlisten function; in a plain browser the listener is a no-op.
export async function listen(event, handler) {
  const api = internals();
  if (!api || typeof api.listen !== 'function') return () => {};
  return api.listen(event, handler);
}

export function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  try {
    return JSON.stringify(err);
  } catch {
    return String(err);
  }
}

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
