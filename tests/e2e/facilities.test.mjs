// One instance per user, the URL scheme, the log file and the permission table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { App, appWindow, binary, privateEnvironment, xprop } from './lib/app.mjs';

const logFile = (environment) =>
  path.join(environment.folders.data, 'com.quelbrod.velloscape', 'logs', 'Velloscape.log');

function runToExit(args, env, timeoutMs) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env, stdio: 'ignore' });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal });
    });
  });
}

test('a second launch hands off and exits 0 without touching the first', async () => {
  const app = await App.start({ args: ['velloscape://play?x=1'] });
  try {
    const before = await app.invoke('plugin:deep-link|get_current');
    assert.deepEqual(before, { value: ['velloscape://play?x=1'] });
    const logBefore = readFileSync(logFile(app.environment));
    // It ends by itself (a full instance never would) with 0; the limit only
    // guards against a hang.
    const second = await runToExit(['velloscape://play?other=2'], app.environment.env, 60000);
    assert.equal(second.code, 0, `ended by ${second.signal}`);
    assert.deepEqual(await app.invoke('plugin:deep-link|get_current'), before);
    assert.deepEqual(readFileSync(logFile(app.environment)), logBefore);

    // A visible window behind another program's comes to the front.
    const windowId = await appWindow(app);
    const title = `another program ${process.pid}`;
    const other = spawn('xmessage', ['-title', title, '-geometry', '600x400+100+100', 'in front'], { stdio: 'ignore' });
    try {
      const otherId = await app.waitFor(() => {
        try {
          return execFileSync('xdotool', ['search', '--name', `^${title}$`], { encoding: 'utf8' }).trim().split('\n')[0];
        } catch {
          return null;  // not mapped yet
        }
      });
      execFileSync('xdotool', ['windowactivate', '--sync', otherId]);
      assert.notEqual(execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim(), windowId);
      assert.equal((await runToExit([], app.environment.env, 10000)).code, 0);
      await app.waitFor(() => execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim() === windowId,
        { timeout: 5000 });
    } finally {
      other.kill();
    }

    // A minimised window stays minimised: the hand-off only brings a visible one forward.
    await app.invoke('plugin:window|minimize');
    await app.waitFor(async () => /_NET_WM_STATE_HIDDEN/.test(await xprop(windowId, '_NET_WM_STATE')));
    // The later launch ends once the running one has handled its hand-off.
    assert.equal((await runToExit([], app.environment.env, 10000)).code, 0);
    assert.match(await xprop(windowId, '_NET_WM_STATE'), /_NET_WM_STATE_HIDDEN/);
    assert.deepEqual(await app.invoke('plugin:window|is_minimized'), { value: true });
  } finally {
    await app.stop();
  }
});

test('a second launch with more arguments than a hand-off carries still hands off and exits 0', async () => {
  const app = await App.start();
  try {
    // 1.25 MiB in ten arguments (the system takes at most 128 KiB in one).
    const big = Array.from({ length: 10 }, (_, i) => `velloscape://${String(i).repeat(128 * 1024 - 20)}`);
    // It ends by itself with 0; an instance of its own would have run until killed.
    const second = await runToExit(big, app.environment.env, 30000);
    assert.equal(second.code, 0, `ended by ${second.signal}`);
    assert.deepEqual(await app.invoke('plugin:app|name'), { value: 'Velloscape' });
    // GLib's debug records stay out of the log and the terminal unless asked for.
    assert.doesNotMatch(readFileSync(logFile(app.environment), 'utf8'), /\]\[(GLib|Gtk|Gdk|WebKit)[^\]]*\]\[DEBUG\]/);
  } finally {
    await app.stop();
  }
});

test('a start-up link is offered only when it is the one argument of our scheme', async () => {
  const cases = [
    [['velloscape://play?x=1'], ['velloscape://play?x=1']],
    [['VELLOSCAPE://play?x=1'], ['velloscape://play?x=1']],
    [['velloscape://play?x=1', '--extra'], null],
    [['https://example.com/video.mp4'], null],
    [[], null],
  ];
  for (const [args, expected] of cases) {
    const app = await App.start({ args });
    try {
      assert.deepEqual(await app.invoke('plugin:deep-link|get_current'), { value: expected }, args.join(' '));
    } finally {
      await app.stop();
    }
  }
});

test('the grant table refuses what it does not list and runs what it does', async () => {
  const app = await App.start();
  try {
    for (const name of ['plugin:log|log', 'plugin:window|set_title', 'plugin:window|maximize',
      'plugin:deep-link|register', 'plugin:nosuchgroup|thing', 'plugin:window|Close']) {
      assert.deepEqual(await app.invoke(name, { level: 1, message: 'x', title: 'x' }),
        { error: `Command ${name} not allowed by ACL` }, name);
    }
    assert.deepEqual(await app.invoke('plugin:window|toggle_maximize'), { value: null });
    await app.waitFor(async () => (await app.invoke('plugin:window|is_maximized')).value === true);
    assert.deepEqual(await app.invoke('plugin:window|toggle_maximize'), { value: null });
    assert.deepEqual(await app.invoke('plugin:app|name'), { value: 'Velloscape' });
    assert.deepEqual(await app.invoke('plugin:app|version'), { value: '0.1.5' });
    assert.ok(!readFileSync(logFile(app.environment), 'utf8').includes('"message":"x"'));
  } finally {
    await app.stop();
  }
});

test('a page of another origin is refused everything, our own commands included', async () => {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html' });
    response.end('<!doctype html><title>elsewhere</title><p>another site</p>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
  const app = await App.start();
  try {
    const url = `http://127.0.0.2:${server.address().port}/`;
    await app.sessionRequest('POST', '/url', { url });
    await app.waitFor(async () => (await app.sessionRequest('GET', '/title')) === 'elsewhere');
    await app.waitFor(() => app.execute('return !!window.__VELLOSCAPE_INTERNALS__'));
    assert.deepEqual(await app.invoke('get_proxy_port'), { error: 'Command get_proxy_port not allowed by ACL' });
    assert.deepEqual(await app.invoke('plugin:window|is_maximized'),
      { error: 'Command plugin:window|is_maximized not allowed by ACL' });
  } finally {
    await app.stop();
    server.close();
  }
});

test('two runs append to the same log file', async () => {
  const environment = privateEnvironment();
  try {
    for (let run = 0; run < 2; run++) {
      const app = await App.start({ environment: { ...environment, cleanup: () => {} } });
      await app.stop();
    }
    const file = logFile(environment);
    assert.ok(existsSync(file));
    const starts = readFileSync(file, 'utf8').match(/first page call received/g) ?? [];
    assert.equal(starts.length, 2);
    assert.match(readFileSync(file, 'utf8'), /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[[^\]]+\]\[(ERROR|WARN|INFO|DEBUG|TRACE)\] /m);
  } finally {
    environment.cleanup();
  }
});
