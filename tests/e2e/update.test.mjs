// The Update screen, used as a person would: each error beside the field it is
// about, the file name following the address, no progress bar before the first
// progress event, and an AppImage downloaded, started and the app ended.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { App, exitRecordingWrapper, privateEnvironment, standIn } from './lib/app.mjs';
import { startNginx } from './lib/nginx.mjs';

let nginx;
before(async () => {
  nginx = await startNginx({ locations: '    location /slow/ { limit_rate 96k; }' });
  mkdirSync(path.join(nginx.files, 'slow'));
  writeFileSync(path.join(nginx.files, 'velloscape_0.2.0_amd64.deb'), '!<arch>\n');
});
after(() => nginx?.stop());

const CTRL_A_BACKSPACE = '\uE009a\uE009\uE003';

// Empties a field with the keyboard, so the page sees the edit as a person's.
async function clearField(app, selector) {
  const id = await app.findElement(selector);
  await app.sessionRequest('POST', `/element/${id}/click`, {});
  await app.sessionRequest('POST', `/element/${id}/value`, { text: CTRL_A_BACKSPACE });
}

async function typeInto(app, selector, text) {
  await clearField(app, selector);
  const id = await app.findElement(selector);
  await app.sessionRequest('POST', `/element/${id}/value`, { text });
}

const textOf = (app, id) => app.execute(`return document.getElementById(${JSON.stringify(id)})?.textContent ?? null`);
const valueOf = (app, id) => app.execute(`return document.getElementById(${JSON.stringify(id)}).value`);

// The errors shown: { url, filename, general }, null where none is.
const shownErrors = async (app) => ({
  url: await textOf(app, 'update-url-error'),
  filename: await textOf(app, 'update-filename-error'),
  general: await textOf(app, 'update-error'),
});

async function openUpdateScreen(app) {
  await app.click('#nav-update');
  await app.waitFor(() => app.execute('return !!document.getElementById("update-url")'));
}

test('update screen: errors beside their fields, the name follows the address, no bar before the first event', async () => {
  // Answers the head once the test lets it, then cuts the body in the middle.
  let requests = 0;
  let releaseHead;
  const headReleased = new Promise((resolve) => { releaseHead = resolve; });
  const server = http.createServer(async (request, response) => {
    requests += 1;
    await headReleased;
    response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': 100000 });
    response.write(Buffer.alloc(40000, 1), () => response.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const app = await App.start();
  try {
    await openUpdateScreen(app);

    // Nothing filled in: the page answers itself, beside each field.
    await app.click('#update-start');
    assert.deepEqual(await shownErrors(app), {
      url: 'Enter the address of the installer.',
      filename: 'Enter the name under which the installer is saved.',
      general: null,
    });
    assert.equal(await app.execute('return document.getElementById("update-url").getAttribute("aria-invalid")'), 'true');
    await app.screenshot('update-empty-fields');

    // The name follows the address's last segment until it is edited, and again once cleared.
    await typeInto(app, '#update-url', 'https://updates.example.net/rel/velloscape_0.2.0_amd64.deb');
    assert.equal(await valueOf(app, 'update-filename'), 'velloscape_0.2.0_amd64.deb');
    assert.equal(await textOf(app, 'update-url-error'), null);
    assert.match(await textOf(app, 'update-install-kind'), /package installer \(apt\)/);
    await typeInto(app, '#update-filename', 'mine.deb');
    await typeInto(app, '#update-url', 'https://updates.example.net/rel/Velloscape.AppImage');
    assert.equal(await valueOf(app, 'update-filename'), 'mine.deb');
    await clearField(app, '#update-filename');
    assert.equal(await valueOf(app, 'update-filename'), '');
    await typeInto(app, '#update-url', 'https://updates.example.net/rel/Velloscape.AppImage?sig=1');
    assert.equal(await valueOf(app, 'update-filename'), 'Velloscape.AppImage');
    assert.match(await textOf(app, 'update-install-kind'), /started directly/);

    // Answers of the native side, each beside its field.
    const cases = [
      ['http://updates.example.net/velloscape.deb', 'velloscape.deb',
        { url: 'Update downloads must use https: http://updates.example.net/velloscape.deb', filename: null, general: null }],
      [nginx.url('missing.deb'), 'missing.deb',
        { url: 'Update server returned error code: 404 Not Found', filename: null, general: null }],
      [nginx.url('velloscape_0.2.0_amd64.deb'), '../velloscape.deb',
        { url: null, filename: 'Invalid update file name "../velloscape.deb": it must be a bare file name, without folders or a drive', general: null }],
    ];
    for (const [url, filename, errors] of cases) {
      await typeInto(app, '#update-url', url);
      await typeInto(app, '#update-filename', filename);
      await app.click('#update-start');
      await app.waitFor(async () => JSON.stringify(await shownErrors(app)) === JSON.stringify(errors)
        && !(await app.execute('return document.getElementById("update-start").disabled')));
      assert.equal(await app.execute('return !!document.getElementById("update-progress")'), false, url);
    }
    await app.screenshot('update-file-name-error');
    // Editing the field an answer is about takes the answer away.
    await typeInto(app, '#update-filename', 'velloscape.deb');
    assert.equal(await textOf(app, 'update-filename-error'), null);

    // A slow head: the download runs, and no bar shows until the first progress event.
    await typeInto(app, '#update-url', `http://127.0.0.1:${server.address().port}/velloscape.zip`);
    await app.click('#update-start');
    await app.waitFor(() => requests === 1);
    assert.deepEqual(await app.execute(`return [document.getElementById('update-start').textContent,
      !!document.getElementById('update-progress')]`), ['Downloading…', false]);
    await app.screenshot('update-waiting-for-head');
    releaseHead();
    // The 40 % may arrive in more than one piece, each with its event.
    const barValue = () => app.execute('const p = document.getElementById("update-progress"); return p ? p.value : null');
    const firstShown = await app.waitFor(barValue);
    assert.ok(firstShown > 0 && firstShown <= 40, String(firstShown));
    await app.waitFor(async () => (await barValue()) === 40);
    await app.screenshot('update-progress');
    // The cut body: the answer is about the address, and the bar shows how far it came.
    await app.waitFor(async () => (await textOf(app, 'update-url-error'))?.startsWith('Error during chunk download: '));
    assert.equal(await app.execute('return document.getElementById("update-progress").value'), 40);
    await app.screenshot('update-cut-download');
  } finally {
    await app.stop();
    server.close();
  }
});

test('an AppImage downloaded through the Update screen shows its progress, starts, and the app exits 0', async () => {
  const environment = privateEnvironment();
  const marker = path.join(environment.root, 'appimage-ran');
  // A stand-in AppImage: a script that records that it ran, padded so that the
  // throttled download takes a few seconds.
  const padding = `# ${'x'.repeat(76)}\n`.repeat(4000);
  writeFileSync(path.join(nginx.files, 'slow', 'Velloscape.AppImage'),
    `#!/bin/sh\necho "ran $0" > '${marker}'\nexit 0\n${padding}`);
  const { wrapper, output, exitCode } = exitRecordingWrapper(environment);

  const app = await App.start({ environment, binaryPath: wrapper });
  try {
    await openUpdateScreen(app);
    const url = nginx.url('slow/Velloscape.AppImage');
    await typeInto(app, '#update-url', url);
    assert.equal(await valueOf(app, 'update-filename'), 'Velloscape.AppImage');
    assert.match(await textOf(app, 'update-install-kind'), /AppImage: it is made executable for you alone and started directly/);
    await app.screenshot('update-appimage-before-start');
    await app.click('#update-start');

    const seen = [];
    await app.waitFor(async () => {
      const value = await app.execute('const p = document.getElementById("update-progress"); return p ? p.value : null');
      if (value !== null) seen.push(value);
      return value !== null && value >= 30;
    });
    await app.screenshot('update-appimage-progress');
    assert.ok(seen.some((value) => value > 0 && value < 100), JSON.stringify(seen));

    await app.waitFor(() => existsSync(exitCode), { timeout: 60000 });
    assert.equal(readFileSync(exitCode, 'utf8').trim(), '0');
    const installer = path.join(environment.folders.tmp, 'Velloscape.AppImage');
    await app.waitFor(() => existsSync(marker));
    assert.equal(readFileSync(marker, 'utf8'), `ran ${installer}\n`);
    assert.equal(statSync(installer).mode & 0o777, 0o700);
    const lines = readFileSync(output, 'utf8').split('\n').filter((line) => line.startsWith('[UPDATER]'));
    assert.deepEqual(lines, [
      `[UPDATER] Downloading update from ${url} to ${installer}`,
      '[UPDATER] Download completed. Launching installer...',
      '[UPDATER] Installer spawned directly (non-elevated).',
      '[UPDATER] Installer spawned. Exiting client application.',
    ]);
  } finally {
    await app.stop();
  }
});

test('a Debian package goes to pkexec apt-get while the app waits as its parent, then the app exits 0', async () => {
  const environment = privateEnvironment();
  // pkexec's stand-in records its arguments and its parent's name, then waits
  // until the test lets it end, as a user answering the password prompt would.
  const record = path.join(environment.root, 'pkexec-args');
  const release = path.join(environment.root, 'release');
  standIn(environment, 'pkexec', `printf '%s\\n' "$@" "parent: $(cat /proc/$PPID/comm)" > '${record}.part'
mv '${record}.part' '${record}'
while [ ! -e '${release}' ]; do sleep 0.1; done
`);
  const { wrapper, exitCode } = exitRecordingWrapper(environment);

  const app = await App.start({ environment, binaryPath: wrapper });
  try {
    await openUpdateScreen(app);
    await typeInto(app, '#update-url', nginx.url('velloscape_0.2.0_amd64.deb'));
    await app.click('#update-start');
    await app.waitFor(() => existsSync(record));
    const installer = path.join(environment.folders.tmp, 'velloscape_0.2.0_amd64.deb');
    assert.equal(readFileSync(record, 'utf8'),
      `apt-get\ninstall\n-y\n--reinstall\n${installer}\nparent: velloscape\n`);
    await app.waitFor(async () => (await app.execute(
      'return document.getElementById("update-start").textContent')) === 'Waiting for the package installer…');
    await app.screenshot('update-deb-waiting-for-package-installer');
    assert.equal(existsSync(exitCode), false);
    writeFileSync(release, '');
    await app.waitFor(() => existsSync(exitCode), { timeout: 30000 });
    assert.equal(readFileSync(exitCode, 'utf8').trim(), '0');
  } finally {
    await app.stop();
  }
});
