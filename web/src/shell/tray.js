// Tray icons in the desktop's status area. new() rejects where the desktop
// shows none.
import { invoke, listen } from './core.js';
import { ridOf } from './resources.js';

const optionalRid = (resource) => (resource === null || resource === undefined ? null : ridOf(resource));

export const tray = {
  // options: { id, icon, tooltip, title, menu, visible, showMenuOnLeftClick, tempDirPath }.
  new: (options = {}) => {
    const args = { ...options };
    if ('icon' in args) args.icon = optionalRid(args.icon);
    if ('menu' in args) args.menu = optionalRid(args.menu);
    return invoke('plugin:tray|new', args);
  },
  getById: (id) => invoke('plugin:tray|get_by_id', { id }),
  removeById: (id) => invoke('plugin:tray|remove_by_id', { id }),
  setIcon: (trayRid, icon) => invoke('plugin:tray|set_icon', { rid: ridOf(trayRid), icon: optionalRid(icon) }),
  setIconAsTemplate: (trayRid, asTemplate) =>
    invoke('plugin:tray|set_icon_as_template', { rid: ridOf(trayRid), asTemplate }),
  setIconWithAsTemplate: (trayRid, icon, asTemplate) =>
    invoke('plugin:tray|set_icon_with_as_template', { rid: ridOf(trayRid), icon: optionalRid(icon), asTemplate }),
  setMenu: (trayRid, menuRid) => invoke('plugin:tray|set_menu', { rid: ridOf(trayRid), menu: optionalRid(menuRid) }),
  setShowMenuOnLeftClick: (trayRid, onLeftClick) =>
    invoke('plugin:tray|set_show_menu_on_left_click', { rid: ridOf(trayRid), onLeftClick }),
  setTempDirPath: (trayRid, path) => invoke('plugin:tray|set_temp_dir_path', { rid: ridOf(trayRid), path: path ?? null }),
  setTitle: (trayRid, title) => invoke('plugin:tray|set_title', { rid: ridOf(trayRid), title: title ?? null }),
  setTooltip: (trayRid, tooltip) => invoke('plugin:tray|set_tooltip', { rid: ridOf(trayRid), tooltip: tooltip ?? null }),
  setVisible: (trayRid, visible) => invoke('plugin:tray|set_visible', { rid: ridOf(trayRid), visible }),
  // handler({ id, rid, button, position? }); resolves to an unlisten function.
  onClick: (handler) => listen('tray://click', (delivery) => handler(delivery.payload)),
  // handler({ id, rid, delta, direction }).
  onScroll: (handler) => listen('tray://scroll', (delivery) => handler(delivery.payload)),
};
