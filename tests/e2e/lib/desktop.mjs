// Desktop pieces for the shell-command tests: an X display of their own (the
// tests click and type, and open menus that hold the pointer, so they must not
// share a display with tests that run beside them), screenshots of the whole
// display (popup menus and menu bars lie outside the page), a private session
// bus, and a stand-in status-notifier watcher on it.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, artifacts, privateEnvironment } from './app.mjs';

// Every server this file started ends with the test process, even one whose
// test timed out before its own clean-up ran.
const started = new Set();
process.on('exit', () => {
  for (const child of started) child.kill();
});
function track(child) {
  started.add(child);
  child.once('exit', () => started.delete(child));
  return child;
}

// Xvfb with openbox on a free display number; `run` calls an X tool on it.
export async function startDisplay() {
  const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] }));
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const name = `:${number}`;
  const env = { ...process.env, DISPLAY: name };
  const run = (tool, args) => execFileSync(tool, args, { env, encoding: 'utf8' });
  const wm = track(spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' }));
  const stop = () => {
    wm.kill();
    xvfb.kill();
  };
  // A loaded machine can take many seconds to start the window manager.
  const deadline = Date.now() + 60000;
  while (!run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).includes('window id')) {
    if (wm.exitCode !== null || Date.now() > deadline) {
      stop();
      throw new Error(wm.exitCode !== null ? `openbox ended with ${wm.exitCode}` : 'openbox did not start');
    }
    await sleep(50);
  }
  return {
    name,
    run,
    stop,
  };
}

// The app on an X display of its own, for tests that click, type, move the
// window or open menus that hold the pointer: nothing of it may meet the tests
// running beside them. Stopping the app stops the display.
export async function startAppOnOwnDisplay(environment = privateEnvironment()) {
  const display = await startDisplay();
  environment.env.DISPLAY = display.name;
  try {
    const app = await App.start({ environment });
    const stop = app.stop.bind(app);
    app.stop = async () => {
      await stop();
      display.stop();
    };
    return { app, display };
  } catch (error) {
    display.stop();
    throw error;
  }
}

// The app's visible window titled "Velloscape" on `display` (the app draws nothing else there).
export async function appWindowOn(display, app) {
  return app.waitFor(() => {
    try {
      return display.run('xdotool', ['search', '--onlyvisible', '--name', '^Velloscape$']).trim().split('\n')[0] || null;
    } catch {
      return null;
    }
  });
}

export function geometryOn(display, windowId) {
  const text = display.run('xdotool', ['getwindowgeometry', '--shell', windowId]);
  return Object.fromEntries(text.trim().split('\n').map((line) => line.split('=')).map(([k, v]) => [k, Number(v)]));
}

export function screenshotDisplay(display, name) {
  mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, `${name}.png`);
  display.run('import', ['-window', 'root', file]);
  return file;
}

// The colour of one pixel of the display, as [r, g, b].
export function displayPixel(display, x, y) {
  const text = display.run('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-']);
  const match = text.match(/\((\d+),(\d+),(\d+)/);
  return match ? match.slice(1, 4).map(Number) : null;
}

function lines(child) {
  const queue = [];
  const waiters = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const waiter = waiters.shift();
    if (waiter) waiter(line);
    else queue.push(line);
  });
  return () => (queue.length ? Promise.resolve(queue.shift()) : new Promise((resolve) => waiters.push(resolve)));
}

// A session bus of its own, so tests never touch the machine's.
export async function startSessionBus(folder) {
  const socket = path.join(folder, 'test-bus');
  const daemon = track(spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', `--address=unix:path=${socket}`,
    '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] }));
  const next = lines(daemon);
  const address = (await next()).trim();
  return { address, stop: () => daemon.kill() };
}

// The stand-in watcher: it accepts tray icons and reports each registration.
export async function startStatusNotifierWatcher(busAddress) {
  // Debian's Python, which has the GObject bindings.
  const child = track(spawn('/usr/bin/python3', [path.join(import.meta.dirname, 'status_notifier_watcher.py')], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
    stdio: ['ignore', 'pipe', 'inherit'],
  }));
  const next = lines(child);
  const exited = new Promise((resolve, reject) => child.once('exit', (code) => reject(new Error(`the watcher ended with ${code}`))));
  const ready = JSON.parse(await Promise.race([next(), exited]));
  if (!ready.ready) throw new Error('the watcher did not start');
  return {
    nextMessage: async () => JSON.parse(await next()),
    stop: () => child.kill(),
  };
}

// Calls a method on the session bus with gdbus; answers its printed reply.
export function busCall(busAddress, destination, objectPath, method, ...args) {
  return execFileSync('gdbus', ['call', '--session', '--dest', destination, '--object-path', objectPath,
    '--method', method, '--', ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress }, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
  });
}
