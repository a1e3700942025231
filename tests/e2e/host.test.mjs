// The host commands from the page: processor load, and an update downloaded
// with progress events, started, and the app ended with exit code 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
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
  // An installer served in several pieces, each once the page has the progress
  // event of the one before, so that every piece shows. The last piece waits
  // until the test has read the events: the app ends after it.
  const installer = Buffer.alloc(64 * 1024, 7);
  const piece = 8192;
  let app;
  let releaseLastPiece;
  const lastPiece = new Promise((resolve) => { releaseLastPiece = resolve; });
  const progressEvents = () => app.execute('return window.__progress.length');
  const server = http.createServer(async (request, response) => {
    response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': installer.length });
    for (let offset = 0; offset < installer.length; offset += piece) {
      if (offset + piece >= installer.length) await lastPiece;
      response.write(installer.subarray(offset, offset + piece));
      if (offset + piece < installer.length) await app.waitFor(async () => (await progressEvents()) > offset / piece);
    }
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  const environment = privateEnvironment();
  // The desktop handler's stand-in records how it was asked to open the installer.
  const record = path.join(environment.root, 'xdg-open-args');
  standIn(environment, 'xdg-open', `printf '%s\\n' "$@" > '${record}'\n`);
  const { wrapper, output, exitCode } = exitRecordingWrapper(environment);

  app = await App.start({ environment, binaryPath: wrapper });
  try {
    await app.execute(`
      window.__progress = [];
      window.__VELLOSCAPE_INTERNALS__.listen('update-progress', (e) => window.__progress.push(e.payload))
        .then(() => { window.__listening = true; });`);
    // The listener is registered by a call of its own.
    await app.waitFor(() => app.execute('return window.__listening === true'));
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
