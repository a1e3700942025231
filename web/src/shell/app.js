// The application's identity and its app-level events.
import { invoke, listen } from './core.js';

// The events the shell sends about the window and the displays.
export const APP_EVENTS = Object.freeze([
  'app://focus-changed',
  'app://window-state-changed',
  'app://scale-factor-changed',
  'app://monitors-changed',
]);

export const app = {
  name: () => invoke('plugin:app|name'),
  version: () => invoke('plugin:app|version'),
  identifier: () => invoke('plugin:app|identifier'),
  shellVersion: () => invoke('plugin:app|shell_version'),
  supportsMultipleWindows: () => invoke('plugin:app|supports_multiple_windows'),
  // "deb" when installed from the Debian package, otherwise null.
  bundleType: () => invoke('plugin:app|bundle_type'),
  // Low level: registers a listener id that the page's channel already dispatches.
  registerListener: (event, handler) => invoke('plugin:app|register_listener', { event, handler }),
  removeListener: (event, handler) => invoke('plugin:app|remove_listener', { event, handler }),
  // Calls handler(payload) for one of APP_EVENTS; resolves to an unlisten function.
  onEvent: async (event, handler) => {
    if (!APP_EVENTS.includes(event)) {
      throw `unknown app event \`${event}\`: expected one of ${APP_EVENTS.join(', ')}`;
    }
    return listen(event, (delivery) => handler(delivery.payload));
  },
};
