import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import * as shell from '../src/shell/index.js';

const repo = new URL('../../', import.meta.url);
const granted = [...readFileSync(new URL('native/src/shell/capability.cpp', repo), 'utf8')
  .matchAll(/"(plugin:[a-z-]+\|[a-z_]+)"/g)].map((match) => match[1]);

// A stand-in for the channel the shell injects: it records every call.
function fakeShell() {
  const calls = [];
  globalThis.window = {
    __VELLOSCAPE_INTERNALS__: {
      invoke: (cmd, args) => {
        calls.push([cmd, args]);
        return Promise.resolve(cmd === 'plugin:image|rgba' ? [1, 2] : null);
      },
      listen: (event) => {
        calls.push(['listen', event]);
        return Promise.resolve(() => {});
      },
    },
  };
  return calls;
}

test('the helper reaches every granted shell command, and the reference documents each', async () => {
  const calls = fakeShell();
  const groups = [shell.app, shell.event, shell.image, shell.menu, shell.path, shell.resources, shell.tray,
    shell.mainWindow, shell.webview, shell.deepLink];
  for (const group of groups) {
    for (const fn of Object.values(group)) await fn({ rid: 1 }, 2, 3).catch(() => {});
  }
  const reached = new Set(calls.map(([cmd]) => cmd).filter((cmd) => cmd.startsWith('plugin:')));
  assert.deepEqual([...reached].sort(), [...granted].sort());
  assert.equal(granted.length, 96);

  const reference = readFileSync(new URL('docs/shell-commands.md', repo), 'utf8');
  const documented = new Set([...reference.matchAll(/^\| `(plugin:[a-z-]+)\\\|([a-z_]+)` \|/gm)]
    .map((match) => `${match[1]}|${match[2]}`));
  assert.deepEqual([...documented].sort(), [...granted].sort());
});

test('the helper sends the documented keys, resource ids given as numbers or objects', async () => {
  const calls = fakeShell();
  await shell.menu.new('submenu', { text: 'File', items: [{ rid: 4 }, 5], icon: { rid: 9 } });
  await shell.menu.append({ rid: 2 }, [{ rid: 3 }]);
  await shell.menu.popup(2);
  await shell.menu.popup(2, { x: 10, y: 20 });
  await shell.menu.setAsWindowMenu(null);
  await shell.tray.new({ id: 't', icon: { rid: 7 }, menu: 8 });
  await shell.tray.setTooltip(3);
  await shell.path.basename('/a/b.mp4');
  await shell.path.join('a', 'b');
  await shell.path.resolveDirectory('app_data', 'x');
  await shell.image.new(new Uint8Array([1, 2, 3, 4]), 1, 1);
  assert.deepEqual(await shell.image.rgba(6), new Uint8Array([1, 2]));
  assert.deepEqual(calls, [
    ['plugin:menu|new', { text: 'File', items: [4, 5], icon: 9, kind: 'submenu' }],
    ['plugin:menu|append', { rid: 2, items: [3] }],
    ['plugin:menu|popup', { rid: 2 }],
    ['plugin:menu|popup', { rid: 2, position: { x: 10, y: 20 } }],
    ['plugin:menu|set_as_window_menu', { rid: null }],
    ['plugin:tray|new', { id: 't', icon: 7, menu: 8 }],
    ['plugin:tray|set_tooltip', { rid: 3, tooltip: null }],
    ['plugin:path|basename', { path: '/a/b.mp4' }],
    ['plugin:path|join', { paths: ['a', 'b'] }],
    ['plugin:path|resolve_directory', { directory: 'app_data', path: 'x' }],
    ['plugin:image|new', { rgba: [1, 2, 3, 4], width: 1, height: 1 }],
    ['plugin:image|rgba', { rid: 6 }],
  ]);
  await assert.rejects(shell.app.onEvent('update-progress', () => {}), /unknown app event `update-progress`/);
  await shell.app.onEvent('app://focus-changed', () => {});
  assert.deepEqual(calls.at(-1), ['listen', 'app://focus-changed']);
});
