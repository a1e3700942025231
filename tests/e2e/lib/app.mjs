// Starts the real app under WebKitWebDriver with private user folders, and
// drives it through the WebDriver protocol (no client library needed).
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, mkdirSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const binary = process.env.VELLOSCAPE_BINARY ?? path.resolve(import.meta.dirname, '../../../build/velloscape');
export const artifacts = path.resolve(import.meta.dirname, '../artifacts');

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Private XDG folders and TMPDIR: tests never hand off to each other's instance
// or share a log, a web-view profile or a download folder.
export function privateEnvironment(extra = {}) {
  const root = mkdtempSync(path.join(os.tmpdir(), 'velloscape-e2e-'));
  const folders = {};
  for (const name of ['runtime', 'data', 'cache', 'tmp']) {
    folders[name] = path.join(root, name);
    mkdirSync(folders[name], { mode: 0o700 });
  }
  return {
    root,
    folders,
    env: {
      ...process.env,
      XDG_RUNTIME_DIR: folders.runtime,
      XDG_DATA_HOME: folders.data,
      XDG_CACHE_HOME: folders.cache,
      TMPDIR: folders.tmp,
      VELLOSCAPE_AUTOMATION: '1',
      ...extra,
    },
    // Best effort: web processes of an app that ended itself may still be
    // writing their caches for a moment.
    cleanup: () => {
      try {
        rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      } catch {
        // left in the temporary folder
      }
    },
  };
}

// A script for the driver to start in place of the app: it runs the app with the
// arguments it is given and records the app's standard output and exit code, for
// tests in which the app ends itself.
export function exitRecordingWrapper(environment) {
  const wrapper = path.join(environment.root, 'wrapper.sh');
  const output = path.join(environment.root, 'stdout');
  const exitCode = path.join(environment.root, 'exit-code');
  writeFileSync(wrapper, `#!/bin/sh\n'${binary}' "$@" > '${output}' 2>/dev/null\necho $? > '${exitCode}'\n`);
  chmodSync(wrapper, 0o755);
  return { wrapper, output, exitCode };
}

// A stand-in program on a private folder put first on the app's PATH.
export function standIn(environment, name, script) {
  const tools = path.join(environment.root, 'bin');
  mkdirSync(tools, { recursive: true });
  writeFileSync(path.join(tools, name), `#!/bin/sh\n${script}`);
  chmodSync(path.join(tools, name), 0o755);
  if (!environment.env.PATH.startsWith(`${tools}:`)) environment.env.PATH = `${tools}:${environment.env.PATH}`;
}

export class App {
  static async start({ args = [], env = {}, binaryPath = binary, environment } = {}) {
    const app = new App();
    app.environment = environment ?? privateEnvironment(env);
    app.port = await freePort();
    app.driver = spawn('WebKitWebDriver', [`--port=${app.port}`], {
      env: app.environment.env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    app.output = '';
    app.driver.stdout.on('data', (chunk) => { app.output += chunk; });
    app.driver.stderr.on('data', (chunk) => { app.output += chunk; });
    app.base = `http://127.0.0.1:${app.port}`;
    for (let i = 0; ; i++) {
      try {
        await fetch(`${app.base}/status`);
        break;
      } catch (error) {
        if (i > 100) throw error;
        await sleep(50);
      }
    }
    const session = await app.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: binaryPath, args } } },
    });
    app.session = session.sessionId;
    await app.waitFor(() => app.execute(
      'return document.readyState === "complete" && !!window.__VELLOSCAPE_INTERNALS__'));
    // The splash covers the page until the app has mounted and faded it out.
    await app.waitFor(() => app.execute('return document.getElementById("pellimor-splash") === null'));
    return app;
  }

  async request(method, route, body) {
    const response = await fetch(`${this.base}${route}`, {
      method,
      headers: body ? { 'content-type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = await response.json();
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${route}: ${json.value.error}: ${json.value.message}`);
    }
    return json.value;
  }

  sessionRequest(method, route, body) {
    return this.request(method, `/session/${this.session}${route}`, body);
  }

  execute(script, args = []) {
    return this.sessionRequest('POST', '/execute/sync', { script, args });
  }

  executeAsync(script, args = []) {
    return this.sessionRequest('POST', '/execute/async', { script, args });
  }

  // Calls a command through the page's channel: {value} or {error} (the text).
  invoke(command, args = {}) {
    return this.executeAsync(
      `const [command, args, done] = arguments;
       window.__VELLOSCAPE_INTERNALS__.invoke(command, args).then(
         (value) => done({ value: value === undefined ? null : value }),
         (error) => done({ error }));`,
      [command, args]);
  }

  // Like invoke, with a raw-bytes payload.
  invokeBytes(command, bytes) {
    return this.executeAsync(
      `const [command, bytes, done] = arguments;
       window.__VELLOSCAPE_INTERNALS__.invoke(command, new Uint8Array(bytes)).then(
         (value) => done({ value }), (error) => done({ error }));`,
      [command, bytes]);
  }

  async waitFor(condition, { timeout = 20000, interval = 100 } = {}) {
    const deadline = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await condition();
        if (last) return last;
      } catch (error) {
        last = error;
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting; last: ${last?.stack ?? last}`);
      await sleep(interval);
    }
  }

  // The element, once the page shows it: a screen that was just asked for
  // mounts a moment later (later still on a busy machine).
  async findElement(selector) {
    const element = await this.waitFor(
      () => this.sessionRequest('POST', '/element', { using: 'css selector', value: selector }));
    return Object.values(element)[0];
  }

  async click(selector) {
    const id = await this.findElement(selector);
    await this.sessionRequest('POST', `/element/${id}/click`, {});
  }

  async type(selector, text) {
    const id = await this.findElement(selector);
    await this.sessionRequest('POST', `/element/${id}/clear`, {});
    await this.sessionRequest('POST', `/element/${id}/value`, { text });
  }

  // Sets a field's text as typing would for the page's code (empty text too,
  // which the driver's typing cannot send).
  setValue(selector, text) {
    return this.execute(`const field = document.querySelector(arguments[0]);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, arguments[1]);
      field.dispatchEvent(new Event('input', { bubbles: true }));`, [selector, text]);
  }

  // Presses and releases one key where the focus is (a WebDriver key action).
  async press(key) {
    await this.sessionRequest('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
    });
    await this.sessionRequest('DELETE', '/actions');
  }

  // Moves the pointer to the middle of the element.
  async hover(selector) {
    const id = await this.findElement(selector);
    await this.sessionRequest('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: { 'element-6066-11e4-a52e-4f735466cecf': id }, x: 0, y: 0 }] }],
    });
  }

  async screenshot(name) {
    await sleep(600);  // let the screens' fade-in finish, so the picture shows what a person sees
    const png = await this.sessionRequest('GET', '/screenshot');
    mkdirSync(artifacts, { recursive: true });
    const file = path.join(artifacts, `${name}.png`);
    writeFileSync(file, Buffer.from(png, 'base64'));
    return file;
  }

  // The app's process ids: the driver's children and theirs (web processes).
  descendants(pid = this.driver.pid) {
    let children = [];
    try {
      children = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).trim().split('\n').filter(Boolean);
    } catch {
      // no children
    }
    return children.flatMap((child) => [Number(child), ...this.descendants(child)]);
  }

  async stop() {
    const processes = this.descendants();
    try {
      if (this.session) await this.request('DELETE', `/session/${this.session}`);
    } catch {
      // the app may already be gone
    }
    this.driver.kill();
    await new Promise((resolve) => (this.driver.exitCode !== null ? resolve() : this.driver.once('exit', resolve)));
    // The driver does not always end the app: end it, so its instance lock and
    // folders are free for the next test.
    const alive = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };
    for (const pid of processes) if (alive(pid)) process.kill(pid, 'SIGTERM');
    for (let i = 0; i < 50 && processes.some(alive); i++) await sleep(100);
    for (const pid of processes) if (alive(pid)) process.kill(pid, 'SIGKILL');
    this.environment.cleanup();
  }
}

// The X window of the app this driver started (found by the app's process id).
export async function appWindow(app) {
  const { execFileSync } = await import('node:child_process');
  return app.waitFor(() => {
    const pids = execFileSync('pgrep', ['-P', String(app.driver.pid)], { encoding: 'utf8' }).trim().split('\n');
    for (const pid of pids.filter(Boolean)) {
      try {
        const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', pid], { encoding: 'utf8' })
          .trim().split('\n').filter(Boolean);
        for (const id of ids) {
          const name = execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).trim();
          if (name === 'Velloscape') return id;
        }
      } catch {
        // no window yet
      }
    }
    return null;
  });
}

export async function xprop(windowId, ...names) {
  const { execFileSync } = await import('node:child_process');
  return execFileSync('xprop', ['-id', windowId, ...names], { encoding: 'utf8' });
}

export async function windowGeometry(windowId) {
  const { execFileSync } = await import('node:child_process');
  const text = execFileSync('xdotool', ['getwindowgeometry', '--shell', windowId], { encoding: 'utf8' });
  return Object.fromEntries(text.trim().split('\n').map((line) => line.split('=')).map(([k, v]) => [k, Number(v)]));
}
