// The built page in Chromium with a stand-in for the native shell (nginx plays the native
// proxy): a start-up link waits for the demo sign-in, then plays through the proxy with the
// session token and rate limit; then the same video plays through the page's own service
// worker, and a seek works.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { DIST, launchChromium, startNginx, startStaticServer, tempFolder } from './harness.js';

let root;
let nginx;
let web;
let browser;
let page;
const artefacts = process.env.VELLOSCAPE_ARTIFACTS_DIR;

// Answers the page's commands the way the native side does, from inside the page.
function fakeShell(proxyPort) {
  let bytes = 0;
  const answers = {
    'plugin:window|is_maximized': () => false,
    'plugin:app|version': () => '0.1.0',
    'plugin:deep-link|get_current': () => ['velloscape://play?url=' + encodeURIComponent('https://media.example.net/clip.mp4')],
    check_netbird_status: () => Promise.reject('NetBird CLI is not running or unreachable: program not found'),
    login_via_netbird: (a) =>
      a.authServerUrl === 'demo'
        ? { profile: { email: 'demo@velloscape.app', ip: '127.0.0.1', name: 'Demo User' }, token: 'DEMO-TOKEN-123' }
        : Promise.reject(`Authentication server offline: builder error`),
    get_proxy_port: () => proxyPort,
    get_system_stats: () => 12.5,
    get_proxy_stats: () => (bytes += 1048576),
    invalidate_token: () => null,
    // Reports some progress, then fails the way the native side words it.
    download_and_install_update: async () => {
      for (const h of handlers['update-progress'] ?? []) h({ event: 'update-progress', id: 1, payload: 40 });
      await new Promise((r) => setTimeout(r, 50));
      throw 'Update server returned error code: 404 Not Found';
    },
  };
  const handlers = {};
  window.__velloscapeCalls = [];
  window.__VELLOSCAPE_INTERNALS__ = {
    invoke(cmd, args) {
      window.__velloscapeCalls.push([cmd, args]);
      const answer = answers[cmd];
      return answer ? Promise.resolve().then(() => answer(args)) : Promise.reject(`Command ${cmd} not found`);
    },
    listen(event, handler) {
      (handlers[event] ??= []).push(handler);
      return Promise.resolve(() => {});
    },
  };
}

before(async () => {
  assert.ok(fs.existsSync(path.join(DIST, 'index.html')), 'build the page first (npm run build in web/)');
  root = tempFolder('velloscape-page-files-');
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc=size=640x360:rate=25', '-t', '8', '-c:v', 'libx264',
    '-pix_fmt', 'yuv420p', '-g', '25', '-movflags', '+faststart', path.join(root, 'clip.mp4')]);
  nginx = await startNginx(root);
  web = await startStaticServer();
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.addInitScript(fakeShell, Number(new URL(nginx.url('/')).port));
});

after(async () => {
  await browser?.close();
  await web?.close();
  await nginx?.stop();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

async function shot(name) {
  if (artefacts) await page.screenshot({ path: path.join(artefacts, `page-${name}.png`) });
}

const playerState = () =>
  page.evaluate(() => {
    const v = document.getElementById('player-video');
    return v && { src: v.currentSrc, time: v.currentTime };
  });

async function waitForTime(seconds) {
  await page.waitForFunction((s) => (document.getElementById('player-video')?.currentTime ?? 0) > s, seconds, { timeout: 20000 });
}

test('start-up link, demo sign-in, proxy playback, then service-worker playback with a seek', async () => {
  await page.goto(`${web.origin}/`);
  await page.waitForSelector('#pellimor-splash', { state: 'detached' });
  // The start-up link opens the Play screen, which asks for a session first.
  await page.waitForURL(/\/play$/);
  assert.equal(await page.inputValue('#video-url'), 'https://media.example.net/clip.mp4');
  assert.match(await page.textContent('#play-error'), /^Sign in on the Connect screen first/);

  await page.getByRole('link', { name: 'Connect' }).click();
  // No NetBird client here: said as news for a first run, with its download, not as an error.
  assert.match(await page.textContent('#netbird-missing'), /^NetBird is not installed on this computer\./);
  assert.equal(await page.locator('#netbird-error').count(), 0);
  await page.click('#demo-login');
  await page.waitForURL(/\/play$/); // back to the waiting link
  await waitForTime(1);
  assert.equal(
    (await playerState()).src,
    `${nginx.url('/_videoproxy')}?url=https%3A%2F%2Fmedia.example.net%2Fclip.mp4&token=DEMO-TOKEN-123`,
  );
  await page.getByRole('link', { name: 'Connect' }).click();
  assert.equal(await page.textContent('#profile-name'), 'Demo User');
  await shot('connect');

  // A rate limit chosen by the user rides along in the proxy address.
  await page.getByRole('link', { name: 'Play' }).click();
  await page.fill('#rate-limit', '512');
  await page.fill('#video-url', 'https://media.example.net/clip.mp4');
  await page.click('#play-button');
  await waitForTime(0.5);
  assert.match((await playerState()).src, /&token=DEMO-TOKEN-123&limitBps=524288$/);

  // Through the service worker: straight from nginx, chunk by chunk.
  await page.check('#use-service-worker');
  await page.waitForFunction(() => !!navigator.serviceWorker.controller);
  await page.fill('#video-url', nginx.url('/clip.mp4'));
  await page.click('#play-button');
  await waitForTime(1);
  assert.equal((await playerState()).src, `${web.origin}/_videoproxy?url=${encodeURIComponent(nginx.url('/clip.mp4'))}`);
  await page.evaluate(() => (document.getElementById('player-video').currentTime = 6));
  await waitForTime(6.2);
  assert.equal(await page.locator('#play-error').count(), 0);
  assert.ok(nginx.log().some((e) => e.uri === '/clip.mp4' && e.range === 'bytes=0-0'));
  await shot('play');

  await page.getByRole('link', { name: 'Status' }).click();
  await page.waitForFunction(() => Number(document.getElementById('throughput-chart')?.dataset.samples) >= 1, null, { timeout: 10000 });
  assert.equal(await page.textContent('#status-cpu'), '12.5 %');
  await shot('status');

  await page.getByRole('link', { name: 'Update' }).click();
  await page.fill('#update-url', 'https://updates.example.net/rel/Velloscape%20Setup.exe');
  assert.equal(await page.inputValue('#update-filename'), 'Velloscape Setup.exe');
  await page.click('#update-start');
  // The server's answer is about the address: it is shown beside that field.
  await page.waitForSelector('#update-url-error');
  assert.equal(await page.textContent('#update-url-error'), 'Update server returned error code: 404 Not Found');
  assert.equal(await page.getAttribute('#update-progress', 'value'), '40');
  await shot('update');
});
