// The shell's table of native objects (images, menus, menu items, tray icons).
import { invoke } from './core.js';

export const resources = {
  close: (rid) => invoke('plugin:resources|close', { rid: ridOf(rid) }),
};

// A resource given as its id or as what the creating call answered ({ rid, … }).
export function ridOf(resource) {
  return resource !== null && typeof resource === 'object' ? resource.rid : resource;
}
