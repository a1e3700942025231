// Desktop pieces for the shell-command tests: screenshots of the whole X
// display (popup menus and menu bars lie outside the page), a private session
// bus, and a stand-in status-notifier watcher on it.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { artifacts } from './app.mjs';

export function screenshotDisplay(name) {
  mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, `${name}.png`);
  execFileSync('import', ['-window', 'root', file]);
  return file;
}

// The colour of one pixel of the display, as [r, g, b].
export function displayPixel(x, y) {
  const text = execFileSync('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-'],
    { encoding: 'utf8' });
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
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', `--address=unix:path=${socket}`,
    '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const next = lines(daemon);
  const address = (await next()).trim();
  return { address, stop: () => daemon.kill() };
}

// The stand-in watcher: it accepts tray icons and reports each registration.
export async function startStatusNotifierWatcher(busAddress) {
  // Debian's Python, which has the GObject bindings.
  const child = spawn('/usr/bin/python3', [path.join(import.meta.dirname, 'status_notifier_watcher.py')], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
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
