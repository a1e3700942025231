// The host commands from the page: processor load, and an update downloaded
// with progress events, started, and the app ended with exit code 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, exitRecordingWrapper, privateEnvironment, standIn } from './lib/app.mjs';

test('get_system_stats answers a load between 0 and 100, twice', async () => {
  const app = await App.start();
  try {
    for (let i = 0; i < 2; i++) {
      const { value } = await app.invoke('get_system_stats');
      assert.equal(typeof value, 'number');
      assert.ok(value >= 0 && value <= 100, String(value));
    }
  } finally {
    await app.stop();
  }
});

test('an update is downloaded with progress events in order, started, and the app exits 0', async () => {
  // An installer served in several pieces, so that several progress events come.
  // The last piece waits until the test has read the events: the app ends after it.
  const installer = Buffer.alloc(64 * 1024, 7);
  let releaseLastPiece;
  const lastPiece = new Promise((resolve) => { releaseLastPiece = resolve; });
  const server = http.createServer(async (request, response) => {
    response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': installer.length });
    for (let offset = 0; offset < installer.length; offset += 8192) {
      if (offset + 8192 >= installer.length) await lastPiece;
      response.write(installer.subarray(offset, offset + 8192));
      await sleep(20);
    }
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  const environment = privateEnvironment();
  // The desktop handler's stand-in records how it was asked to open the installer.
  const record = path.join(environment.root, 'xdg-open-args');
  standIn(environment, 'xdg-open', `printf '%s\\n' "$@" > '${record}'\n`);
  const { wrapper, output, exitCode } = exitRecordingWrapper(environment);

  const app = await App.start({ environment, binaryPath: wrapper });
  try {
    await app.execute(`
      window.__progress = [];
      window.__VELLOSCAPE_INTERNALS__.listen('update-progress', (e) => window.__progress.push(e.payload));`);
    await app.waitFor(() => app.execute('return Array.isArray(window.__progress)'));
    await sleep(200);  // the listener is registered by a call of its own
    const url = `http://127.0.0.1:${server.address().port}/setup.msi`;
    app.execute(`window.__VELLOSCAPE_INTERNALS__.invoke('download_and_install_update', { url: ${JSON.stringify(url)}, filename: 'setup.msi' })
      .catch((e) => { window.__updateError = e; });`).catch(() => {});
    const progress = await app.waitFor(async () => {
      const seen = await app.execute('return window.__progress');
      return seen.length >= 5 ? seen : null;
    });
    assert.ok(progress.every((value, i) => Number.isInteger(value) && (i === 0 || value >= progress[i - 1])),
      JSON.stringify(progress));
    assert.ok(progress.at(-1) < 100, JSON.stringify(progress));
    releaseLastPiece();
    await app.waitFor(() => existsSync(exitCode), { timeout: 30000 });
    assert.equal(readFileSync(exitCode, 'utf8').trim(), '0');
    const lines = readFileSync(output, 'utf8').split('\n').filter((line) => line.startsWith('[UPDATER]'));
    assert.equal(lines.at(-1), '[UPDATER] Installer spawned. Exiting client application.');
    assert.ok(lines.includes('[UPDATER] Download completed. Launching installer...'), lines.join('\n'));
    const installerPath = path.join(environment.folders.tmp, 'setup.msi');
    assert.deepEqual(readFileSync(installerPath), installer);
    // Not a program and not a Debian package: the desktop's handler opens it.
    assert.equal(readFileSync(record, 'utf8'), `${installerPath}\n`);
    assert.ok(lines.includes("[UPDATER] Installer spawned through the desktop's handler for the file."), lines.join('\n'));
  } finally {
    await app.stop();
    server.close();
  }
});
