// Native menus: build them from items, show them as popup menus or as the
// window's menu bar, and hear which item the user chose.
import { invoke, listen } from './core.js';
import { ridOf } from './resources.js';

const rids = (items) => Array.from(items ?? [], ridOf);
const optionalRid = (resource) => (resource === null || resource === undefined ? null : ridOf(resource));

export const menu = {
  // kind: 'menu' | 'submenu' | 'item' | 'check' | 'separator' | 'predefined';
  // options: { id, text, enabled, checked, accelerator, icon, action, items }.
  new: (kind, options = {}) => {
    const args = { ...options, kind };
    if ('icon' in args) args.icon = optionalRid(args.icon);
    if ('items' in args) args.items = rids(args.items);
    return invoke('plugin:menu|new', args);
  },
  createDefault: () => invoke('plugin:menu|create_default'),
  append: (menuRid, items) => invoke('plugin:menu|append', { rid: ridOf(menuRid), items: rids(items) }),
  prepend: (menuRid, items) => invoke('plugin:menu|prepend', { rid: ridOf(menuRid), items: rids(items) }),
  insert: (menuRid, items, position) =>
    invoke('plugin:menu|insert', { rid: ridOf(menuRid), items: rids(items), position }),
  remove: (menuRid, item) => invoke('plugin:menu|remove', { rid: ridOf(menuRid), item: ridOf(item) }),
  removeAt: (menuRid, position) => invoke('plugin:menu|remove_at', { rid: ridOf(menuRid), position }),
  items: (menuRid) => invoke('plugin:menu|items', { rid: ridOf(menuRid) }),
  get: (menuRid, id) => invoke('plugin:menu|get', { rid: ridOf(menuRid), id }),
  text: (item) => invoke('plugin:menu|text', { rid: ridOf(item) }),
  setText: (item, text) => invoke('plugin:menu|set_text', { rid: ridOf(item), text }),
  isEnabled: (item) => invoke('plugin:menu|is_enabled', { rid: ridOf(item) }),
  setEnabled: (item, enabled) => invoke('plugin:menu|set_enabled', { rid: ridOf(item), enabled }),
  isChecked: (item) => invoke('plugin:menu|is_checked', { rid: ridOf(item) }),
  setChecked: (item, checked) => invoke('plugin:menu|set_checked', { rid: ridOf(item), checked }),
  setAccelerator: (item, accelerator) =>
    invoke('plugin:menu|set_accelerator', { rid: ridOf(item), accelerator: accelerator ?? null }),
  setIcon: (item, icon) => invoke('plugin:menu|set_icon', { rid: ridOf(item), icon: optionalRid(icon) }),
  // position: { x, y } in CSS pixels from the page's top-left corner; at the pointer when left out.
  popup: (menuRid, position) =>
    invoke('plugin:menu|popup', position ? { rid: ridOf(menuRid), position } : { rid: ridOf(menuRid) }),
  // null removes the window's menu bar.
  setAsWindowMenu: (menuRid) => invoke('plugin:menu|set_as_window_menu', { rid: optionalRid(menuRid) }),
  setAsAppMenu: (menuRid) => invoke('plugin:menu|set_as_app_menu', { rid: optionalRid(menuRid) }),
  // macOS only: elsewhere they reject with "… is not available on this platform".
  setAsHelpMenuForNSApp: (menuRid) => invoke('plugin:menu|set_as_help_menu_for_nsapp', { rid: ridOf(menuRid) }),
  setAsWindowsMenuForNSApp: (menuRid) =>
    invoke('plugin:menu|set_as_windows_menu_for_nsapp', { rid: ridOf(menuRid) }),
  // handler({ id, rid, checked? }) for every item the user chooses; resolves to an unlisten function.
  onActivated: (handler) => listen('menu://activated', (delivery) => handler(delivery.payload)),
};
