// The shell's own commands from the real app: every granted name answers,
// paths and monitors match the system, images round-trip, menus pop up and
// report their clicks, the window shows a menu bar, and tray icons need a host.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { privateEnvironment } from './lib/app.mjs';
import {
  appWindowOn, busCall, displayPixel, geometryOn, screenshotDisplay, startAppOnOwnDisplay, startSessionBus,
  startStatusNotifierWatcher,
} from './lib/desktop.mjs';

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

// Records the page's events of one name in window.__events[name]; returns once
// the listener is registered (a call of its own).
async function record(app, event, register = 'plugin:event|listen') {
  const answer = await app.executeAsync(`
    const [event, register, done] = arguments;
    window.__events = window.__events || {};
    window.__events[event] = [];
    if (register !== 'plugin:event|listen') return done({});
    window.__VELLOSCAPE_INTERNALS__.listen(event, (e) => window.__events[event].push(e.payload))
      .then(() => done({}), (error) => done({ error }));`, [event, register]);
  assert.ok(!('error' in answer), `listening to ${event}: ${answer.error}`);
}
// The app on an X display of its own: these tests click, type and open menus
// that hold the pointer, which must not meet the tests running beside them.
const startApp = startAppOnOwnDisplay;

// Waits until the display shows a light pixel (an open GTK menu) at x, y.
const menuShownAt = (app, display, x, y) =>
  app.waitFor(() => displayPixel(display, x, y).reduce((a, b) => a + b) > 600, { timeout: 15000 });

const recorded = (app, event) => app.execute('return (window.__events || {})[arguments[0]] || []', [event]);

test('every granted name answers from the real app, none with the not-provided text', async () => {
  const environment = privateEnvironment({ DBUS_SESSION_BUS_ADDRESS: '' });
  const { app, display } = await startApp(environment);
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
      if (name === 'plugin:menu|popup') display.run('xdotool', ['key', 'Escape']);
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

test('paths follow the POSIX rules and the user folders come from the XDG environment', async () => {
  const environment = privateEnvironment();
  const home = path.join(environment.root, 'home');
  const config = path.join(environment.root, 'config');
  mkdirSync(home);
  mkdirSync(config);
  writeFileSync(path.join(config, 'user-dirs.dirs'),
    'XDG_DOWNLOAD_DIR="$HOME/Fetched"\nXDG_VIDEOS_DIR="/srv/films"\nXDG_MUSIC_DIR="$HOME/"\n');
  Object.assign(environment.env, { HOME: home, XDG_CONFIG_HOME: config, XDG_STATE_HOME: '' });
  const { app, display } = await startApp(environment);
  try {
    const { data, cache, runtime, tmp } = environment.folders;
    const expected = {
      home, config, data, cache, runtime, temp: tmp,
      desktop: `${home}/Desktop`, downloads: `${home}/Fetched`, videos: '/srv/films', music: home,
      log: `${home}/.local/state`,
      app_config: `${config}/${identifier}`, app_data: `${data}/${identifier}`,
      app_cache: `${cache}/${identifier}`, app_log: `${data}/${identifier}/logs`,
    };
    for (const [directory, want] of Object.entries(expected)) {
      assert.deepEqual(await app.invoke('plugin:path|resolve_directory', { directory }), { value: want }, directory);
    }
    // The log folder is where the app's log file really is.
    assert.ok(existsSync(path.join(expected.app_log, 'Velloscape.log')));
    assert.match(await errorOf(app, 'plugin:path|resolve_directory', { directory: 'pictures' }),
      /^the user's pictures folder is not set: .*user-dirs\.dirs has no XDG_PICTURES_DIR$/);
    assert.equal(await value(app, 'plugin:path|resolve_directory', { directory: 'app_data', path: 'a/../b' }),
      `${data}/${identifier}/b`);

    // The text operations agree with Node's own POSIX rules where both define them.
    const cwd = await value(app, 'plugin:path|resolve', { paths: [] });
    for (const p of ['/a/b/c.txt', 'a/./b/../c', '../x', 'file.tar.gz', '.bashrc', '/', 'a//b///', '']) {
      assert.equal(await value(app, 'plugin:path|basename', { path: p }), path.posix.basename(p), p);
      assert.equal(await value(app, 'plugin:path|extname', { path: p }), path.posix.extname(p), p);
      assert.equal(await value(app, 'plugin:path|is_absolute', { path: p }), path.posix.isAbsolute(p), p);
      assert.equal(await value(app, 'plugin:path|resolve', { paths: ['/base', p] }), path.posix.resolve('/base', p), p);
    }
    assert.equal(await value(app, 'plugin:path|join', { paths: ['a', '../../b', 'c'] }), path.posix.join('a', '../../b', 'c'));
    assert.equal(await value(app, 'plugin:path|resolve', { paths: ['rel'] }), `${cwd}/rel`);
    assert.equal(await errorOf(app, 'plugin:path|join', { paths: ['a', 7] }),
      'invalid args `paths` for command `plugin:path|join`: invalid type: integer `7`, expected a string');
  } finally {
    await app.stop();
  }
});

test('monitors, the pointer and the web view match what the X display says', async () => {
  const { app, display } = await startApp();
  try {
    const dimensions = display.run('xdpyinfo', []).match(/dimensions:\s+(\d+)x(\d+) pixels/);
    const [width, height] = [Number(dimensions[1]), Number(dimensions[2])];
    // The window manager publishes the work area a moment after it starts.
    const workArea = (await app.waitFor(() => display.run('xprop', ['-root', '_NET_WORKAREA'])
      .match(/= (\d+), (\d+), (\d+), (\d+)/))).slice(1, 5).map(Number);
    const monitors = await value(app, 'plugin:window|available_monitors');
    assert.equal(monitors.length, 1);
    const [monitor] = monitors;
    assert.deepEqual(monitor.position, { x: 0, y: 0 });
    assert.deepEqual(monitor.size, { width, height });
    assert.deepEqual(monitor.workArea, { position: { x: workArea[0], y: workArea[1] },
      size: { width: workArea[2], height: workArea[3] } });
    assert.equal(monitor.scaleFactor, 1);
    assert.equal(typeof monitor.name, 'string');
    assert.deepEqual(await value(app, 'plugin:window|primary_monitor'), monitor);
    assert.deepEqual(await value(app, 'plugin:window|current_monitor'), monitor);
    assert.deepEqual(await value(app, 'plugin:window|monitor_from_point', { x: width - 1, y: height - 1 }), monitor);
    assert.equal(await value(app, 'plugin:window|monitor_from_point', { x: width, y: 5 }), null);
    assert.equal(await value(app, 'plugin:window|monitor_from_point', { x: -1e308, y: 1e308 }), null);

    display.run('xdotool', ['mousemove', '--sync', '321', '123']);
    assert.deepEqual(await value(app, 'plugin:window|cursor_position'), { x: 321, y: 123 });

    // The figures are compared once the window has settled: just after the
    // start the window manager may still be placing and sizing it.
    const windowId = await appWindowOn(display, app);
    const sizes = async () => {
      const geometry = geometryOn(display, windowId);
      return {
        page: await app.execute('return { width: innerWidth * devicePixelRatio, height: innerHeight * devicePixelRatio }'),
        webview: await value(app, 'plugin:webview|webview_size'),
        inner: await value(app, 'plugin:window|inner_size'),
        outer: await value(app, 'plugin:window|outer_size'),
        display: { width: geometry.WIDTH, height: geometry.HEIGHT },
      };
    };
    let seen;
    await app.waitFor(async () => {
      seen = await sizes();
      return isDeepStrictEqual(seen.webview, seen.page) && isDeepStrictEqual(seen.inner, seen.page)
        && isDeepStrictEqual(seen.outer, seen.display);
    }, { timeout: 10000 }).catch(() => {});  // what differs then is told below
    assert.deepEqual(seen.webview, seen.page);
    assert.deepEqual(seen.inner, seen.page);
    assert.deepEqual(seen.outer, seen.display);
    assert.deepEqual(await value(app, 'plugin:webview|webview_position'), { x: 0, y: 0 });
  } finally {
    await app.stop();
  }
});

test('on a display scaled by 2 the figures stay physical pixels', async () => {
  const { app } = await startApp(privateEnvironment({ GDK_SCALE: '2' }));
  try {
    assert.equal(await value(app, 'plugin:window|scale_factor'), 2);
    const [monitor] = await value(app, 'plugin:window|available_monitors');
    assert.deepEqual(monitor.size, { width: 1920, height: 1080 });
    assert.equal(monitor.scaleFactor, 2);
    const page = await app.execute('return { width: innerWidth * devicePixelRatio, height: innerHeight * devicePixelRatio, ratio: devicePixelRatio }');
    assert.equal(page.ratio, 2);
    assert.deepEqual(await value(app, 'plugin:webview|webview_size'), { width: page.width, height: page.height });
  } finally {
    await app.stop();
  }
});

test('an image round-trips its RGBA bytes from raw pixels, PNG bytes and a file; bad data is an error', async () => {
  const environment = privateEnvironment();
  const { app, display } = await startApp(environment);
  try {
    const [width, height] = [7, 5];
    const rgba = Array.from({ length: width * height * 4 }, (_, i) => (i * 37 + 11) % 256)
      .map((byte, i) => (i % 4 === 3 ? Math.max(byte, 1) : byte));
    const file = pngOf(rgba, width, height, path.join(environment.root, 'picture.png'));
    const made = [
      await value(app, 'plugin:image|new', { rgba, width, height }),
      await value(app, 'plugin:image|from_bytes', { bytes: [...readFileSync(file)] }),
      await value(app, 'plugin:image|from_path', { path: file }),
    ];
    for (const { rid } of made) {
      assert.deepEqual(await value(app, 'plugin:image|size', { rid }), { width, height });
      assert.deepEqual(await value(app, 'plugin:image|rgba', { rid }), rgba);
    }
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"><rect width="2" height="2" fill="#00ff00"/></svg>';
    const green = await value(app, 'plugin:image|from_bytes', { bytes: [...Buffer.from(svg)] });
    assert.deepEqual((await value(app, 'plugin:image|rgba', { rid: green.rid })).slice(0, 4), [0, 255, 0, 255]);

    assert.match(await errorOf(app, 'plugin:image|from_bytes', { bytes: [1, 2, 3] }), /^failed to decode image: /);
    const huge = '<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="20000"/>';
    assert.equal(await errorOf(app, 'plugin:image|from_bytes', { bytes: [...Buffer.from(huge)] }),
      'an image of 20000x20000 pixels is larger than the 64000000 pixels allowed');
    assert.match(await errorOf(app, 'plugin:image|from_path', { path: path.join(environment.root, 'missing.png') }),
      /^failed to read image file .*missing\.png: No such file or directory$/);
    assert.equal(await errorOf(app, 'plugin:image|new', { rgba: [1, 2, 3], width: 1, height: 1 }),
      'an RGBA image of 1x1 pixels takes 4 bytes, not 3');
    assert.equal(await errorOf(app, 'plugin:image|new', { rgba: [300, 0, 0, 0], width: 1, height: 1 }),
      'invalid args `rgba` for command `plugin:image|new`: invalid value: integer `300`, expected u8');

    assert.equal(await value(app, 'plugin:resources|close', { rid: made[0].rid }), null);
    assert.equal(await errorOf(app, 'plugin:image|rgba', { rid: made[0].rid }),
      `resource id ${made[0].rid} not found: never created or already closed`);
  } finally {
    await app.stop();
  }
});

// A menu of the page's: Open, a check item, a separator and a submenu.
async function buildMenu(app) {
  const open = await value(app, 'plugin:menu|new', { kind: 'item', id: 'open', text: 'Open video', accelerator: 'CmdOrCtrl+O' });
  const mute = await value(app, 'plugin:menu|new', { kind: 'check', id: 'mute', text: 'Mute' });
  const separator = await value(app, 'plugin:menu|new', { kind: 'separator' });
  const deep = await value(app, 'plugin:menu|new', { kind: 'item', id: 'deep', text: 'Deeper' });
  const more = await value(app, 'plugin:menu|new', { kind: 'submenu', id: 'more', text: 'More', items: [deep.rid] });
  const menu = await value(app, 'plugin:menu|new', { kind: 'menu', items: [open.rid, mute.rid, separator.rid, more.rid] });
  return { menu: menu.rid, open: open.rid, mute: mute.rid };
}

test('a menu built by the page pops up over the window and its clicks reach the page', async () => {
  const { app, display } = await startApp();
  try {
    const windowId = await appWindowOn(display, app);
    const window = geometryOn(display, windowId);
    const ids = await buildMenu(app);
    await record(app, 'menu://activated');

    assert.equal(await value(app, 'plugin:menu|popup', { rid: ids.menu, position: { x: 200, y: 150 } }), null);
    await menuShownAt(app, display, window.X + 204, window.Y + 153);  // the menu's blank corner
    const shot = screenshotDisplay(display, 'shell-menu-popup');
    // The menu's first item lies just below and right of the position.
    display.run('xdotool', ['mousemove', '--sync', String(window.X + 240), String(window.Y + 165), 'click', '1']);
    await app.waitFor(async () => (await recorded(app, 'menu://activated')).length === 1);
    assert.deepEqual(await recorded(app, 'menu://activated'), [{ id: 'open', rid: ids.open }]);
    // Where the menu was, the page shows again.
    await app.waitFor(() => displayPixel(display, window.X + 240, window.Y + 165).reduce((a, b) => a + b) < 200,
      { timeout: 5000 });

    // At the pointer: the keyboard picks the second item, the check item, which flips.
    display.run('xdotool', ['mousemove', '--sync', String(window.X + 600), String(window.Y + 400)]);
    assert.equal(await value(app, 'plugin:menu|popup', { rid: ids.menu }), null);
    await menuShownAt(app, display, window.X + 604, window.Y + 403);
    display.run('xdotool', ['key', 'Down', 'Down', 'Return']);
    await app.waitFor(async () => (await recorded(app, 'menu://activated')).length === 2);
    assert.deepEqual((await recorded(app, 'menu://activated'))[1], { id: 'mute', rid: ids.mute, checked: true });
    assert.equal(await value(app, 'plugin:menu|is_checked', { rid: ids.mute }), true);
    assert.ok(existsSync(shot));
  } finally {
    await app.stop();
  }
});

test('a window menu bar appears above the page; its items and shortcuts reach the page', async () => {
  const { app, display } = await startApp();
  try {
    const windowId = await appWindowOn(display, app);
    const window = geometryOn(display, windowId);
    const open = await value(app, 'plugin:menu|new', { kind: 'item', id: 'open', text: 'Open video', accelerator: 'Ctrl+O' });
    const file = await value(app, 'plugin:menu|new', { kind: 'submenu', id: 'file', text: 'File', items: [open.rid] });
    const defaults = await value(app, 'plugin:menu|create_default');
    const [, edit] = await value(app, 'plugin:menu|items', { rid: defaults.rid });
    await value(app, 'plugin:menu|remove', { rid: defaults.rid, item: edit.rid });
    const bar = await value(app, 'plugin:menu|new', { kind: 'menu', items: [file.rid, edit.rid] });
    await record(app, 'menu://activated');
    const pageHeight = await app.execute('return innerHeight');

    assert.equal(await value(app, 'plugin:menu|set_as_window_menu', { rid: bar.rid }), null);
    const offset = await app.waitFor(async () => (await value(app, 'plugin:webview|webview_position')).y);
    assert.ok(offset > 10 && offset < 60, `menu bar height ${offset}`);
    await app.waitFor(async () => (await app.execute('return innerHeight')) === pageHeight - offset);
    assert.deepEqual(await value(app, 'plugin:window|inner_size'), { width: window.WIDTH, height: window.HEIGHT });
    // The bar is light, the page below it dark (once the web view has painted at its new size).
    const brightness = (y) => displayPixel(display, window.X + window.WIDTH - 5, window.Y + y).reduce((a, b) => a + b);
    await app.waitFor(() => brightness(Math.floor(offset / 2)) > brightness(offset + 300) + 150, { timeout: 15000 });

    // File, then Open video.
    display.run('xdotool', ['mousemove', '--sync', String(window.X + 20), String(window.Y + Math.floor(offset / 2)), 'click', '1']);
    await menuShownAt(app, display, window.X + 4, window.Y + offset + 3);
    screenshotDisplay(display, 'shell-window-menu-open');
    display.run('xdotool', ['key', 'Down', 'Return']);
    await app.waitFor(async () => (await recorded(app, 'menu://activated')).length === 1);
    // The shortcut works while the page has the focus.
    await app.click('body');
    display.run('xdotool', ['key', 'ctrl+o']);
    await app.waitFor(async () => (await recorded(app, 'menu://activated')).length === 2);
    assert.deepEqual(await recorded(app, 'menu://activated'), [{ id: 'open', rid: open.rid }, { id: 'open', rid: open.rid }]);
    // Under Xvfb the view shows its new frame only after some input: the click above.
    await sleep(500);
    screenshotDisplay(display, 'shell-window-menu-bar');

    // A change of an item shows in the bar; taking the menu away gives the page its room back.
    assert.equal(await value(app, 'plugin:menu|set_text', { rid: file.rid, text: 'Video' }), null);
    assert.equal(await value(app, 'plugin:menu|set_as_window_menu', { rid: null }), null);
    await app.waitFor(async () => (await value(app, 'plugin:webview|webview_position')).y === 0);
    await app.waitFor(async () => (await app.execute('return innerHeight')) === pageHeight);
  } finally {
    await app.stop();
  }
});

test('a tray icon needs a status-notifier host: without one it is a clear error', async () => {
  const environment = privateEnvironment();
  const bus = await startSessionBus(environment.root);
  environment.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  environment.env.NO_AT_BRIDGE = '1';
  const { app, display } = await startApp(environment);
  try {
    const error = await errorOf(app, 'plugin:tray|new', { id: 'main' });
    assert.match(error, /^cannot show a tray icon: no status-notifier host runs on this desktop \(no status-notifier watcher on the session bus: .+\)$/);
    assert.equal(await value(app, 'plugin:tray|get_by_id', { id: 'main' }), null);
    assert.equal(await value(app, 'plugin:app|name'), 'Velloscape');  // and the app goes on
  } finally {
    await app.stop();
    bus.stop();
  }
});

test('with a status-notifier host the tray icon registers, and its clicks, scrolls and menu reach the page', async () => {
  const environment = privateEnvironment();
  const bus = await startSessionBus(environment.root);
  const watcher = await startStatusNotifierWatcher(bus.address);
  environment.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  environment.env.NO_AT_BRIDGE = '1';
  const { app, display } = await startApp(environment);
  try {
    const play = await value(app, 'plugin:menu|new', { kind: 'item', id: 'play', text: 'Play' });
    const menu = await value(app, 'plugin:menu|new', { kind: 'menu', items: [play.rid] });
    const icon = await value(app, 'plugin:image|new', { rgba: Array(16 * 16 * 4).fill(200), width: 16, height: 16 });
    const iconFolder = path.join(environment.root, 'icons');
    for (const event of ['tray://click', 'tray://scroll', 'menu://activated']) await record(app, event);

    const tray = await value(app, 'plugin:tray|new', { id: 'main', icon: icon.rid, tooltip: 'Velloscape', menu: menu.rid, tempDirPath: iconFolder });
    assert.equal(tray.id, 'main');
    const { registered } = await watcher.nextMessage();
    const item = (property) => busCall(bus.address, registered.service, registered.path,
      'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', property);
    assert.match(item('Title'), /Velloscape/);
    assert.match(item('IconThemePath'), new RegExp(iconFolder));
    assert.equal(await value(app, 'plugin:tray|get_by_id', { id: 'main' }), tray.rid);
    assert.match(await errorOf(app, 'plugin:tray|new', { id: 'main' }), /already exists/);

    // The host's calls for a left click (which the item itself does not answer), a middle click and a scroll.
    const itemCall = (method, ...args) => {
      try {
        busCall(bus.address, registered.service, registered.path, `org.kde.StatusNotifierItem.${method}`, ...args);
      } catch {
        // Activate is answered with an error: the host then opens the menu itself
      }
    };
    itemCall('Activate', '5', '7');
    itemCall('SecondaryActivate', '8', '9');
    itemCall('Scroll', '1', 'vertical');
    await app.waitFor(async () => (await recorded(app, 'tray://scroll')).length === 1);
    assert.deepEqual(await recorded(app, 'tray://scroll'), [{ id: 'main', rid: tray.rid, delta: 1, direction: 'down' }]);
    await app.waitFor(async () => (await recorded(app, 'tray://click')).length === 2);
    assert.deepEqual(await recorded(app, 'tray://click'), [
      { id: 'main', rid: tray.rid, button: 'left', position: { x: 5, y: 7 } },
      { id: 'main', rid: tray.rid, button: 'middle', position: { x: 8, y: 9 } },
    ]);

    // The host shows the menu through its exported layout and reports a click on an item.
    const menuPath = item('Menu').match(/objectpath '([^']+)'/)[1];
    const layout = busCall(bus.address, registered.service, menuPath, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
    const playId = layout.match(/\((\d+), \{[^}]*'label': <'Play'>/)[1];
    busCall(bus.address, registered.service, menuPath, 'com.canonical.dbusmenu.Event', playId, 'clicked', '<0>', '0');
    await app.waitFor(async () => (await recorded(app, 'menu://activated')).length === 1);
    assert.deepEqual(await recorded(app, 'menu://activated'), [{ id: 'play', rid: play.rid }]);

    for (const [command, args] of [['set_tooltip', { tooltip: 'Playing' }], ['set_title', { title: '3 videos' }],
      ['set_visible', { visible: false }], ['set_icon', { icon: null }], ['set_show_menu_on_left_click', { onLeftClick: false }]]) {
      assert.equal(await value(app, `plugin:tray|${command}`, { rid: tray.rid, ...args }), null, command);
    }
    assert.match(item('Title'), /Playing/);
    assert.match(item('Status'), /Passive/);
    assert.equal(await errorOf(app, 'plugin:tray|set_temp_dir_path', { rid: tray.rid, path: 'relative' }),
      'the tray\'s icon folder must be an absolute path, not `relative`');

    assert.equal(await value(app, 'plugin:tray|remove_by_id', { id: 'main' }), null);
    assert.equal(await value(app, 'plugin:tray|get_by_id', { id: 'main' }), null);
    assert.match(await errorOf(app, 'plugin:tray|set_visible', { rid: tray.rid, visible: true }), /not found/);
  } finally {
    await app.stop();
    watcher.stop();
    bus.stop();
  }
});

test('app-level listeners hear the window change state; unknown app events are refused', async () => {
  const { app, display } = await startApp();
  try {
    await record(app, 'app://window-state-changed');
    const states = () => recorded(app, 'app://window-state-changed');
    // The app group's own registration delivers to a handler id of the page's.
    await app.execute(`
      window.__focus = [];
      const internals = window.__VELLOSCAPE_INTERNALS__;
      internals.listen('app-focus-probe', () => {});`);
    assert.equal(await value(app, 'plugin:app|register_listener', { event: 'app://focus-changed', handler: 424242 }), 424242);
    assert.equal(await value(app, 'plugin:app|remove_listener', { event: 'app://focus-changed', handler: 424242 }), null);
    assert.match(await errorOf(app, 'plugin:app|register_listener', { event: 'update-progress', handler: 1 }),
      /^unknown app event `update-progress`: expected one of app:\/\/focus-changed, app:\/\/window-state-changed/);

    await value(app, 'plugin:window|toggle_maximize');
    await app.waitFor(async () => (await states()).some((s) => s.maximized));
    await value(app, 'plugin:window|toggle_maximize');
    await app.waitFor(async () => (await states()).at(-1)?.maximized === false);
    const last = (await states()).at(-1);
    assert.deepEqual(Object.keys(last).sort(), ['focused', 'fullscreen', 'maximized', 'minimized']);
  } finally {
    await app.stop();
  }
});
