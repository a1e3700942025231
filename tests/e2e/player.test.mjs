// The player as a user meets it: the keys right after clicking Play and after
// a seek, a click on the picture, other screens while the video plays, a
// restart that offers to go on where the user left off, and a first run that
// says what to do next.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, privateEnvironment } from './lib/app.mjs';
import { makeFilm, startNginx } from './lib/nginx.mjs';
import { clickPicture, playingPast, playVideo, signInWithDemo, video, videoState } from './lib/player.mjs';

let nginx;
before(async () => {
  nginx = await startNginx();
  makeFilm(nginx.files);
});
after(() => nginx?.stop());

const phase = (app) => app.execute('return document.getElementById("player-phase")?.dataset.phase ?? null');

test('Space right after clicking Play pauses, a click on the picture plays, and after a seek both still work', async () => {
  const app = await App.start();
  try {
    await signInWithDemo(app);
    await playVideo(app, nginx.url('film.mp4'));
    await playingPast(app, 2);
    // The Play button still has the focus, as after any click on it.
    assert.equal(await app.execute('return document.activeElement?.id'), 'play-button');
    await app.execute(`window.__firstVideo = ${video}`);

    await app.press(' ');
    await app.waitFor(() => app.execute(`return ${video}.paused`));
    const paused = await videoState(app);
    // Paused where it was: no new source, no start from 0:00.
    assert.ok(paused.time > 2, JSON.stringify(paused));
    assert.equal(await app.execute(`return window.__firstVideo === ${video}`), true);
    await app.waitFor(async () => (await phase(app)) === 'paused');
    await app.press(' ');
    await playingPast(app, paused.time + 1);

    // A click on the picture pauses, another plays on.
    await clickPicture(app);
    await app.waitFor(() => app.execute(`return ${video}.paused`));
    await clickPicture(app);
    await app.waitFor(() => app.execute(`return !${video}.paused`));

    // After a seek the picture moves and the chip says so (WebKitGTK leaves readyState at 2 here).
    await app.execute(`${video}.currentTime = 15`);
    await playingPast(app, 16);
    await app.waitFor(async () => (await phase(app)) === 'playing');
    await app.screenshot('player-after-seek');
    await app.press(' ');
    await app.waitFor(() => app.execute(`return ${video}.paused`));
    await app.waitFor(async () => (await phase(app)) === 'paused');
    const afterSeek = await videoState(app);
    assert.ok(afterSeek.time > 16, JSON.stringify(afterSeek));
    await clickPicture(app);
    await playingPast(app, afterSeek.time + 0.5);
    assert.equal(await app.execute(`return window.__firstVideo === ${video}`), true);

    // Without subtitles no subtitle box is drawn over the picture.
    assert.equal(await app.execute('return getComputedStyle(document.querySelector("#player .art-subtitle")).display'), 'none');
  } finally {
    await app.stop();
  }
});

test('Play, then Status, then Play again: the video played on and kept its address and position', async () => {
  const app = await App.start();
  try {
    await signInWithDemo(app);
    const url = nginx.url('film.mp4');
    await playVideo(app, url);
    await playingPast(app, 2);
    await app.execute(`window.__firstVideo = ${video}`);
    const left = (await videoState(app)).time;

    await app.click('#nav-status');
    await app.waitFor(() => app.execute('return document.getElementById("now-playing-url")?.textContent'));
    assert.equal(await app.execute('return document.getElementById("now-playing-url").textContent'), url);
    // The video goes on while the Status screen is shown, and the screen says where it stands.
    await app.waitFor(async () => (await videoState(app)).time > left + 2);
    await app.waitFor(() => app.execute('return Number(document.getElementById("now-playing-position").dataset.position) > arguments[0]', [left + 2]));
    assert.equal(await app.execute('return document.getElementById("now-playing-phase").dataset.phase'), 'playing');
    await app.screenshot('status-now-playing');

    await app.click('#now-playing-open');
    await app.waitFor(() => app.execute('return !!document.getElementById("video-url")'));
    assert.equal(await app.execute('return document.getElementById("video-url").value'), url);
    assert.equal(await app.execute(`return window.__firstVideo === ${video}`), true);
    const back = await videoState(app);
    assert.ok(back.time > left + 2 && !back.paused, JSON.stringify({ left, back }));
    // The player is in the Play screen again, where the keys reach it.
    assert.equal(await app.execute('return !!document.querySelector("#main-content #player")'), true);
    await app.execute('document.activeElement?.blur()');
    await app.press(' ');
    await app.waitFor(() => app.execute(`return ${video}.paused`));
    await app.screenshot('player-back-from-status');
  } finally {
    await app.stop();
  }
});

// Whether the web view's storage files in the app's data folder hold `text`
// (its local storage keeps values as UTF-16).
function onDisk(environment, text) {
  const folder = path.join(environment.folders.data, 'com.quelbrod.velloscape', 'localstorage');
  const needle = Buffer.from(text, 'utf16le');
  return existsSync(folder) && readdirSync(folder).some((name) => readFileSync(path.join(folder, name)).includes(needle));
}

// A listener on the port, or null when something else has it.
async function listenOn(port) {
  const server = net.createServer();
  const held = await new Promise((resolve) => {
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => resolve(true));
  });
  return held ? server : null;
}

// Starts the app again once the port of the first run's page origin is free,
// keeping the ports below it busy meanwhile, so that it binds that origin again
// (the page's storage belongs to its origin) even while apps of the tests
// beside this one come and go on the ports around it.
async function restartOnOrigin(environment, origin) {
  const port = Number(new URL(origin).port);
  for (let attempt = 1; attempt <= 5; attempt++) {
    const deadline = Date.now() + 180000;
    let own;
    while (!(own = await listenOn(port))) {
      if (Date.now() > deadline) assert.fail(`the port ${port} stayed taken`);
      await sleep(200);
    }
    own.close();
    const holders = [];
    for (let p = port - 9; p < port; p++) {
      const server = await listenOn(p);
      if (server) holders.push(server);
    }
    let again;
    try {
      again = await App.start({ environment });
    } finally {
      for (const server of holders) server.close();
    }
    if ((await again.execute('return location.origin')) === origin) return again;
    // An app of another test took the port first: its storage is out of reach; wait for the port again.
    await again.stop();
  }
  assert.fail(`the page's origin ${origin} stayed taken`);
}

test('after a restart with the same user folders the Play screen has the address and offers to resume', async () => {
  const environment = privateEnvironment();
  const kept = { ...environment, cleanup: () => {} };
  const url = nginx.url('film.mp4');
  let app = null;
  let origin;
  let stoppedAt;
  try {
    app = await App.start({ environment: kept });
    origin = await app.execute('return location.origin');
    await signInWithDemo(app);
    await playVideo(app, url);
    await playingPast(app, 1);
    await app.execute(`${video}.currentTime = 14`);
    await playingPast(app, 15);
    // The user pauses and closes the app; the position is written on pause (and every few seconds as it plays).
    await app.press(' ');
    await app.waitFor(() => app.execute(`return ${video}.paused`));
    stoppedAt = (await videoState(app)).time;
    await app.waitFor(() => app.execute(`const v = JSON.parse(localStorage.getItem('velloscape.lastVideo') ?? 'null');
      return !!v && v.url === arguments[0] && Math.abs(v.position - arguments[1]) < 0.2`, [url, stoppedAt]));
    const stored = await app.execute(`return localStorage.getItem('velloscape.lastVideo')`);
    stoppedAt = JSON.parse(stored).position;
    // The web view writes its storage to disk a moment later; a person closes the app after that moment.
    await app.waitFor(() => onDisk(environment, stored));
    await app.stop();
    app = null;

    app = await restartOnOrigin(kept, origin);
    await app.click('#nav-play');
    await app.waitFor(() => app.execute('return document.getElementById("video-url")?.value === arguments[0]', [url]));
    const offer = await app.waitFor(() => app.execute('return document.getElementById("resume-button")?.textContent'));
    assert.equal(offer, `Resume at 0:${String(Math.floor(stoppedAt)).padStart(2, '0')}`);
    await app.screenshot('player-resume-offer');

    const [, minutes, seconds] = offer.match(/(\d+):(\d+)$/).map(Number);
    await signInWithDemo(app);
    await app.click('#nav-play');
    await app.click('#resume-button');
    const resumedAt = await playingPast(app, minutes * 60 + seconds - 1);
    assert.ok(resumedAt < minutes * 60 + seconds + 10, `resumed at ${resumedAt}`);
    await app.screenshot('player-resumed');
  } finally {
    await app?.stop();
    environment.cleanup();
  }
});

const netbirdInstalled = (() => {
  try {
    execFileSync('sh', ['-c', 'command -v netbird'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();

test('a first run leads somewhere: NetBird missing is news, not an error; after the demo, Play says what to paste',
  { skip: netbirdInstalled && 'NetBird is installed on this machine' }, async () => {
    const app = await App.start();
    try {
      const missing = await app.waitFor(() => app.execute('return document.getElementById("netbird-missing")?.textContent'));
      assert.match(missing, /^NetBird is not installed on this computer\./);
      assert.match(missing, /The demo works without it\./);
      assert.equal(await app.execute('return document.getElementById("netbird-error")'), null);
      assert.equal(await app.execute('return document.querySelectorAll("#netbird-status [role=alert], #netbird-status .error-text").length'), 0);
      assert.equal(await app.execute('return document.getElementById("netbird-install").textContent'), 'Download NetBird');
      await app.screenshot('first-run-connect');

      await app.click('#demo-login');
      const next = await app.waitFor(() => app.execute('return document.getElementById("next-step")?.textContent'));
      assert.match(next, /open Play and paste the address of a video: an MP4 or WebM file, or an HLS playlist/);
      await app.click('#go-play');
      const empty = await app.waitFor(() => app.execute('return document.getElementById("player-empty")?.textContent'));
      assert.match(empty, /Paste the address of a video above and press Play\./);
      assert.match(empty, /MP4 or WebM file/);
      assert.match(empty, /HLS playlist/);
      await app.screenshot('first-run-play');

      // The window's icon link names an icon the page has.
      const icon = await app.executeAsync(`const done = arguments[0];
        const href = document.querySelector('link[rel=icon]').href;
        fetch(href).then(async (r) => done({ href, type: r.headers.get('content-type'), body: (await r.text()).slice(0, 200) }));`);
      assert.match(icon.href, /\/favicon\.svg$/);
      assert.equal(icon.type, 'image/svg+xml');
      assert.match(icon.body, /<svg/);
    } finally {
      await app.stop();
    }
  });
