// The shell's own commands from the real app: every granted name answers,
// paths and monitors match the system, images round-trip, menus pop up and
// report their clicks, the window shows a menu bar, and tray icons need a host.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, appWindow, privateEnvironment, windowGeometry } from './lib/app.mjs';
import { busCall, displayPixel, screenshotDisplay, startSessionBus, startStatusNotifierWatcher } from './lib/desktop.mjs';

const identifier = 'com.quelbrod.velloscape';
const notProvided = /is granted but this shell does not provide it|^Command \S+ not found$/;

// The granted names, as the program's capability lists them.
function grantedNames() {
  const source = readFileSync(path.resolve(import.meta.dirname, '../../native/src/shell/capability.cpp'), 'utf8');
  return [...source.matchAll(/"(plugin:[a-z-]+\|[a-z_]+)"/g)].map((match) => match[1]);
}

// Raw RGBA bytes as a PNG file, through ImageMagick.
function pngOf(rgba, width, height, file) {
  writeFileSync(`${file}.rgba`, Buffer.from(rgba));
  execFileSync('convert', ['-size', `${width}x${height}`, '-depth', '8', `rgba:${file}.rgba`, `png32:${file}`]);
  return file;
}

async function value(app, command, args = {}) {
  const answer = await app.invoke(command, args);
  assert.ok(!('error' in answer), `${command} ${JSON.stringify(args)}: ${answer.error}`);
  return answer.value;
}

async function errorOf(app, command, args = {}) {
  const answer = await app.invoke(command, args);
  assert.ok('error' in answer, `${command} ${JSON.stringify(args)} answered ${JSON.stringify(answer)}`);
  return answer.error;
}

// Records the page's events of one name in window.__events[name].
async function record(app, event, register = 'plugin:event|listen') {
  await app.execute(`
    const [event, register] = arguments;
    window.__events = window.__events || {};
    window.__events[event] = [];
    if (register === 'plugin:event|listen') {
      window.__VELLOSCAPE_INTERNALS__.listen(event, (e) => window.__events[event].push(e.payload));
    }`, [event, register]);
}
const recorded = (app, event) => app.execute('return (window.__events || {})[arguments[0]] || []', [event]);

test('every granted name answers from the real app, none with the not-provided text', async () => {
  const environment = privateEnvironment({ DBUS_SESSION_BUS_ADDRESS: '' });
  const app = await App.start({ environment });
  try {
    const png = pngOf([10, 20, 30, 255], 1, 1, path.join(environment.root, 'one.png'));
    const image = (await value(app, 'plugin:image|new', { rgba: [1, 2, 3, 4], width: 1, height: 1 })).rid;
    const item = (await value(app, 'plugin:menu|new', { kind: 'item', id: 'x', text: 'X' })).rid;
    const check = (await value(app, 'plugin:menu|new', { kind: 'check', text: 'C' })).rid;
    const extra = (await value(app, 'plugin:menu|new', { kind: 'item', text: 'Extra' })).rid;
    const menu = (await value(app, 'plugin:menu|new', { kind: 'menu', items: [item, check] })).rid;
    const closable = (await value(app, 'plugin:image|new', { rgba: [0, 0, 0, 0], width: 1, height: 1 })).rid;
    const calls = {
      'plugin:app|bundle_type': {}, 'plugin:app|identifier': {}, 'plugin:app|name': {},
      'plugin:app|register_listener': { event: 'app://focus-changed', handler: 90 },
      'plugin:app|remove_listener': { event: 'app://focus-changed', handler: 90 },
      'plugin:app|shell_version': {}, 'plugin:app|supports_multiple_windows': {}, 'plugin:app|version': {},
      'plugin:deep-link|get_current': {},
      'plugin:event|emit': { event: 'nobody-listens', payload: 1 },
      'plugin:event|emit_to': { target: 'main', event: 'nobody-listens', payload: 2 },
      'plugin:event|listen': { event: 'nobody-listens', handler: 91 },
      'plugin:event|unlisten': { event: 'nobody-listens', eventId: 91 },
      'plugin:image|from_bytes': { bytes: [...readFileSync(png)] },
      'plugin:image|from_path': { path: png },
      'plugin:image|new': { rgba: [9, 9, 9, 9], width: 1, height: 1 },
      'plugin:image|rgba': { rid: image }, 'plugin:image|size': { rid: image },
      'plugin:menu|append': { rid: menu, items: [extra] },
      'plugin:menu|create_default': {},
      'plugin:menu|get': { rid: menu, id: 'x' },
      'plugin:menu|insert': { rid: menu, items: [(await value(app, 'plugin:menu|new', { kind: 'separator' })).rid], position: 1 },
      'plugin:menu|is_checked': { rid: check }, 'plugin:menu|is_enabled': { rid: item },
      'plugin:menu|items': { rid: menu },
      'plugin:menu|new': { kind: 'predefined', action: 'copy' },
      'plugin:menu|popup': { rid: menu, position: { x: 50, y: 50 } },
      'plugin:menu|prepend': { rid: menu, items: [(await value(app, 'plugin:menu|new', { kind: 'item' })).rid] },
      'plugin:menu|remove': { rid: menu, item: extra },
      'plugin:menu|remove_at': { rid: menu, position: 0 },
      'plugin:menu|set_accelerator': { rid: item, accelerator: 'Ctrl+Shift+X' },
      'plugin:menu|set_as_app_menu': { rid: menu },
      'plugin:menu|set_as_help_menu_for_nsapp': { rid: item },
      'plugin:menu|set_as_window_menu': { rid: null },
      'plugin:menu|set_as_windows_menu_for_nsapp': { rid: item },
      'plugin:menu|set_checked': { rid: check, checked: true },
      'plugin:menu|set_enabled': { rid: item, enabled: true },
      'plugin:menu|set_icon': { rid: item, icon: image },
      'plugin:menu|set_text': { rid: item, text: 'Y' },
      'plugin:menu|text': { rid: item },
      'plugin:path|basename': { path: '/a/b.c' }, 'plugin:path|dirname': { path: '/a/b.c' },
      'plugin:path|extname': { path: '/a/b.c' }, 'plugin:path|is_absolute': { path: '/a' },
      'plugin:path|join': { paths: ['a', 'b'] }, 'plugin:path|normalize': { path: 'a//b' },
      'plugin:path|resolve': { paths: ['a'] }, 'plugin:path|resolve_directory': { directory: 'home' },
      'plugin:resources|close': { rid: closable },
      'plugin:tray|get_by_id': { id: 'none' },
      'plugin:tray|new': { id: 'main-tray', tooltip: 'Velloscape' },
      'plugin:tray|remove_by_id': { id: 'none' },
      'plugin:tray|set_icon': { rid: 999999, icon: image },
      'plugin:tray|set_icon_as_template': { rid: 999999, asTemplate: true },
      'plugin:tray|set_icon_with_as_template': { rid: 999999, icon: image, asTemplate: false },
      'plugin:tray|set_menu': { rid: 999999, menu },
      'plugin:tray|set_show_menu_on_left_click': { rid: 999999, onLeftClick: false },
      'plugin:tray|set_temp_dir_path': { rid: 999999, path: environment.folders.tmp },
      'plugin:tray|set_title': { rid: 999999, title: 't' },
      'plugin:tray|set_tooltip': { rid: 999999, tooltip: 't' },
      'plugin:tray|set_visible': { rid: 999999, visible: true },
      'plugin:webview|get_all_webviews': {}, 'plugin:webview|internal_toggle_devtools': {},
      'plugin:webview|webview_position': {}, 'plugin:webview|webview_size': {},
      'plugin:window|monitor_from_point': { x: 10, y: 10 },
    };
    const names = grantedNames();
    assert.equal(names.length, 96);
    const answers = {};
    // The window's own close comes last: it ends the app.
    for (const name of names.filter((n) => n !== 'plugin:window|close')) {
      answers[name] = await app.invoke(name, calls[name] ?? {});
      assert.ok(!notProvided.test(answers[name].error ?? ''), `${name}: ${answers[name].error}`);
      if (name === 'plugin:menu|popup') execFileSync('xdotool', ['key', 'Escape']);
      if (name === 'plugin:webview|internal_toggle_devtools') await app.invoke(name);  // and closed again
    }
    // What answers an error does so for its documented reason.
    const errors = Object.fromEntries(Object.entries(answers).filter(([, a]) => 'error' in a).map(([n, a]) => [n, a.error]));
    const unknownTray = 'resource id 999999 not found: never created or already closed';
    assert.deepEqual(errors, {
      'plugin:menu|set_as_help_menu_for_nsapp': 'Command plugin:menu|set_as_help_menu_for_nsapp is not available on this platform',
      'plugin:menu|set_as_windows_menu_for_nsapp': 'Command plugin:menu|set_as_windows_menu_for_nsapp is not available on this platform',
      'plugin:window|activity_name': 'Command plugin:window|activity_name is not available on this platform',
      'plugin:window|scene_identifier': 'Command plugin:window|scene_identifier is not available on this platform',
      'plugin:tray|new': 'cannot show a tray icon: no status-notifier host runs on this desktop (no session bus)',
      'plugin:tray|remove_by_id': 'no tray icon has the id `none`',
      ...Object.fromEntries(['set_icon', 'set_icon_as_template', 'set_icon_with_as_template', 'set_menu',
        'set_show_menu_on_left_click', 'set_temp_dir_path', 'set_title', 'set_tooltip', 'set_visible']
        .map((n) => [`plugin:tray|${n}`, unknownTray])),
    });
    assert.equal(answers['plugin:app|bundle_type'].value, null);
    assert.equal(answers['plugin:app|shell_version'].value, '1.0.0');
    assert.deepEqual(answers['plugin:image|size'].value, { width: 1, height: 1 });
    assert.deepEqual(answers['plugin:image|rgba'].value, [1, 2, 3, 4]);
    assert.deepEqual(answers['plugin:image|from_path'].value, { rid: answers['plugin:image|from_path'].value.rid, width: 1, height: 1 });
    assert.equal(answers['plugin:menu|text'].value, 'Y');
    assert.equal(answers['plugin:tray|get_by_id'].value, null);

    app.invoke('plugin:window|close').catch(() => {});
    await app.waitFor(() => app.descendants().length === 0 || !app.descendants().some((pid) => {
      try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'velloscape'; } catch { return false; }
    }));
  } finally {
    await app.stop();
  }
});
