// The app starts, opens its frameless window on the embedded page, and every
// page call reaches the dispatcher.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import net from 'node:net';
import { App, appWindow, xprop, windowGeometry } from './lib/app.mjs';

let app;
let windowId;
before(async () => {
  app = await App.start();
  windowId = await appWindow(app);
});
after(async () => app?.stop());

test('the window is titled, undecorated, 1920x1080 and no smaller than 1280x720', async () => {
  const props = await xprop(windowId, 'WM_NAME', '_MOTIF_WM_HINTS', 'WM_NORMAL_HINTS');
  assert.match(props, /WM_NAME\(\w+\) = "Velloscape"/);
  // Motif hints with decorations off: flags carry MWM_HINTS_DECORATIONS (2), decorations 0.
  assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0, 0x0, 0x0/);
  assert.match(props, /program specified minimum size: 1280 by 720/);
  const geometry = await windowGeometry(windowId);
  assert.equal(geometry.WIDTH, 1920);
  assert.equal(geometry.HEIGHT, 1080);
  // With the window manager honouring the hints, a smaller size is refused:
  // --sync returns once the manager has answered the request with a size.
  execFileSync('xdotool', ['windowsize', '--sync', windowId, '800', '600']);
  const shrunk = await windowGeometry(windowId);
  assert.ok(shrunk.WIDTH >= 1280 && shrunk.HEIGHT >= 720, `shrunk to ${shrunk.WIDTH}x${shrunk.HEIGHT}`);
  execFileSync('xdotool', ['windowsize', '--sync', windowId, '1920', '1080']);
});

test('the page is the embedded index page, mounted without its splash', async () => {
  assert.equal(await app.sessionRequest('GET', '/title'), 'Velloscape Web');
  await app.waitFor(() => app.execute('return document.getElementById("pellimor-splash") === null'));
  assert.equal(await app.execute('return location.protocol + "//" + location.hostname'), 'http://127.0.0.1');
  await app.screenshot('foundation-window');
});

test('get_proxy_port answers the same listening port twice', async () => {
  const first = await app.invoke('get_proxy_port');
  const second = await app.invoke('get_proxy_port');
  assert.ok(Number.isInteger(first.value) && first.value > 0 && first.value < 65536, JSON.stringify(first));
  assert.deepEqual(second, first);
  await new Promise((resolve, reject) => {
    const socket = net.connect(first.value, '127.0.0.1', () => { socket.destroy(); resolve(); });
    socket.once('error', reject);
  });
});

test('the dispatcher answers unknown names and bad arguments with the exact texts', async () => {
  const cases = [
    ['no_such_command', {}, 'Command no_such_command not found'],
    ['Get_Proxy_Port', {}, 'Command Get_Proxy_Port not found'],
    ['invalidate_token', {}, 'invalid args `token` for command `invalidate_token`: command invalidate_token missing required key token'],
    ['open_browser_url', { url: null }, 'invalid args `url` for command `open_browser_url`: invalid type: null, expected a string'],
    ['open_browser_url', { url: 5 }, 'invalid args `url` for command `open_browser_url`: invalid type: integer `5`, expected a string'],
    ['login_via_netbird', { authServerUrl: [1] }, 'invalid args `authServerUrl` for command `login_via_netbird`: invalid type: sequence, expected a string'],
    ['download_and_install_update', {}, 'invalid args `url` for command `download_and_install_update`: command download_and_install_update missing required key url'],
  ];
  for (const [command, args, expected] of cases) {
    assert.deepEqual(await app.invoke(command, args), { error: expected }, command);
  }
  assert.deepEqual(await app.invokeBytes('invalidate_token', [1, 2, 3]), {
    error: 'invalid args `token` for command `invalidate_token`: command invalidate_token expected a value for key token but the IPC call used a bytes payload',
  });
  assert.deepEqual(await app.invoke('invalidate_token', { token: '' }), { value: null });
  const stats = await app.invokeBytes('get_proxy_stats', [9]);
  assert.ok(Number.isInteger(stats.value), JSON.stringify(stats));
});

test('the title bar minimises and maximises the window', async () => {
  const state = async () => (await xprop(windowId, '_NET_WM_STATE')).trim();
  await app.click('[aria-label="Maximize"]');
  await app.waitFor(async () => /_NET_WM_STATE_MAXIMIZED_VERT/.test(await state()));
  assert.deepEqual(await app.invoke('plugin:window|is_maximized'), { value: true });
  await app.click('[aria-label="Maximize"], [aria-label="Restore"]');
  await app.waitFor(async () => !/_NET_WM_STATE_MAXIMIZED_VERT/.test(await state()));
  await app.click('[aria-label="Minimize"]');
  await app.waitFor(async () => /_NET_WM_STATE_HIDDEN/.test(await state()));
  assert.deepEqual(await app.invoke('plugin:window|is_minimized'), { value: true });
  execFileSync('xdotool', ['windowactivate', windowId]);
});
