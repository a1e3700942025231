// Playback as a user meets it in the real app: the player's control bar inside
// its box at the window's sizes, HLS through the proxy, the rate limit and the
// buffering state beside the player, the keyboard, and failures that say why.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, appWindow, freePort } from './lib/app.mjs';
import { makeFilm, makeHls, startNginx } from './lib/nginx.mjs';

let nginx;
let hlsPath;
before(async () => {
  nginx = await startNginx();
  const film = makeFilm(nginx.files);
  hlsPath = makeHls(nginx.files, film);
});
after(() => nginx?.stop());

const video = 'document.getElementById("player-video")';

async function signInWithDemo(app) {
  await app.click('#demo-login');
  await app.waitFor(() => app.execute('return !!document.getElementById("profile-name")'));
}

async function play(app, url, { rateKiB = '' } = {}) {
  await app.click('#nav-play');
  await app.waitFor(() => app.execute('return !!document.getElementById("video-url")'));
  await app.setValue('#rate-limit', rateKiB);
  await app.type('#video-url', url);
  await app.click('#play-button');
}

function playingPast(app, seconds, timeout = 30000) {
  return app.waitFor(() => app.execute(`const v = ${video}; return !!v && !v.paused && !v.seeking && v.currentTime > ${seconds}`), { timeout });
}

// Rectangles in the viewport: [left, top, right, bottom].
function geometry(app) {
  return app.execute(`
    const rect = (selector) => {
      const e = document.querySelector(selector);
      if (!e) return null;
      const r = e.getBoundingClientRect();
      return [r.left, r.top, r.right, r.bottom];
    };
    return {
      view: [0, 0, innerWidth, innerHeight],
      box: rect('#player'),
      player: rect('#player .art-video-player'),
      controls: rect('#player .art-bottom .art-controls'),
      progress: rect('#player .art-bottom .art-progress'),
      playButton: rect('#player .art-control-playAndPause'),
      fullscreenButton: rect('#player .art-control-fullscreen'),
    };`);
}

function assertInside(inner, outer, label) {
  assert.ok(inner && outer, `${label}: not found`);
  const slack = 1;
  assert.ok(inner[0] >= outer[0] - slack && inner[1] >= outer[1] - slack && inner[2] <= outer[2] + slack && inner[3] <= outer[3] + slack,
    `${label}: ${JSON.stringify(inner)} lies outside ${JSON.stringify(outer)}`);
}

test('the control bar lies inside the player box at 1920x1080, 1280x720 and after a resize; play/pause and the keys work', async () => {
  const app = await App.start();
  try {
    await signInWithDemo(app);
    await play(app, nginx.url('film.mp4'));
    await playingPast(app, 1);
    // The development build's handle on the player is not in the shipped page.
    assert.equal(await app.execute('return typeof window.__velloscapePlayer'), 'undefined');
    const windowId = await appWindow(app);
    for (const [width, height] of [[1920, 1080], [1280, 720], [1600, 900]]) {
      execFileSync('xdotool', ['windowsize', '--sync', windowId, String(width), String(height)]);
      await app.waitFor(async () => (await app.execute('return [innerWidth, innerHeight]'))[0] === width);
      // The player re-lays itself out on resize, and its control bar slides in
      // only while the pointer is over it: measure once it shows and stands still.
      await app.hover('#player');
      await app.waitFor(() => app.execute(`const p = document.querySelector('#player .art-video-player');
        return p.classList.contains('art-control-show') || p.classList.contains('art-hover')`));
      let g = await geometry(app);
      await app.waitFor(async () => {
        await sleep(300);
        const again = await geometry(app);
        const still = JSON.stringify(again) === JSON.stringify(g);
        g = again;
        return still;
      });
      assertInside(g.box, g.view, `${width}x${height} player box in the window`);
      assertInside(g.player, g.box, `${width}x${height} player`);
      for (const part of ['controls', 'progress', 'playButton', 'fullscreenButton']) {
        assertInside(g[part], g.box, `${width}x${height} ${part}`);
      }
      assert.ok(g.controls[3] - g.controls[1] > 20, 'the control bar has its height');
      await app.screenshot(`player-${width}x${height}`);
    }

    // The play/pause button is there to be clicked.
    await app.hover('#player');
    await app.click('#player .art-control-playAndPause');
    await app.waitFor(() => app.execute(`return ${video}.paused`));
    await app.click('#player .art-control-playAndPause');
    await app.waitFor(() => app.execute(`return !${video}.paused`));

    // Space and "f" with the page itself focused.
    await app.execute('document.activeElement?.blur()');
    await app.press(' ');
    await app.waitFor(() => app.execute(`return ${video}.paused`));
    await app.press(' ');
    await app.waitFor(() => app.execute(`return !${video}.paused`));
    await app.press('f');
    await app.waitFor(() => app.execute('return !!document.fullscreenElement || !!document.webkitFullscreenElement'));
    await app.screenshot('player-fullscreen');
    await app.press('f');
    await app.waitFor(() => app.execute('return !document.fullscreenElement && !document.webkitFullscreenElement'));
    // Typing in a field keeps its keys.
    await app.type('#video-url', ' f');
    assert.equal(await app.execute(`return ${video}.paused`), false);
    assert.equal(await app.execute('return !!document.fullscreenElement'), false);
  } finally {
    await app.stop();
  }
});

test('an HLS VOD plays through the proxy past 3 s, and a seek lands', async () => {
  const app = await App.start();
  try {
    await signInWithDemo(app);
    await play(app, nginx.url(hlsPath));
    await playingPast(app, 3);
    // hls.js fetched the playlist and its segments through the proxy.
    const fetched = await app.execute(`return performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.includes('/_videoproxy?'))`);
    assert.ok(fetched.some((n) => decodeURIComponent(n).includes('index.m3u8')), JSON.stringify(fetched));
    assert.ok(fetched.some((n) => decodeURIComponent(n).includes('.ts')), JSON.stringify(fetched));
    await app.execute(`${video}.currentTime = 20`);
    await playingPast(app, 20.5);
    await app.screenshot('player-hls');
  } finally {
    await app.stop();
  }
});

test('a rate limit and the buffering state show beside the player', async () => {
  const app = await App.start();
  try {
    await signInWithDemo(app);
    await play(app, nginx.url('film.mp4'), { rateKiB: '200' });
    const limit = await app.waitFor(() => app.execute('return document.getElementById("player-rate-limit")?.textContent'));
    assert.equal(limit, 'Rate limit 200 KiB/s');
    assert.match(await app.execute('return document.getElementById("player-phase").dataset.phase'), /^(loading|buffering|playing)$/);
    await app.screenshot('player-rate-limited');
    // The film needs less than 200 KiB/s: it plays.
    await playingPast(app, 2, 60000);
    assert.equal(await app.execute('return document.getElementById("player-phase").dataset.phase'), 'playing');
    // Without a limit there is nothing to show.
    await play(app, nginx.url('film.mp4'));
    await playingPast(app, 1);
    assert.equal(await app.execute('return document.getElementById("player-rate-limit")'), null);
  } finally {
    await app.stop();
  }
});

test('a failed playback says why: upstream 404, unreachable server, not signed in', async () => {
  const app = await App.start();
  try {
    await signInWithDemo(app);
    // The text shown for this play (a previous failure may still be on screen for a moment).
    const failure = async (expected) => {
      let shown;
      try {
        await app.waitFor(async () => {
          shown = await app.execute(`return document.getElementById("player-failure-text")?.textContent
            ?? document.getElementById("player-failure")?.textContent ?? document.getElementById("player-phase")?.dataset.phase`);
          return shown === expected;
        }, { timeout: 30000 });
      } catch {
        const page = await app.execute('return { url: document.getElementById("video-url").value, player: !!document.getElementById("player"), busy: document.getElementById("play-button").disabled, error: document.getElementById("play-error")?.textContent }');
        await app.screenshot('player-failure-unexpected');
        assert.equal(shown, expected, JSON.stringify(page));
      }
    };

    await play(app, nginx.url('missing.mp4'));
    await failure('The video server answered 404 Not Found.');
    await app.screenshot('player-failure-404');

    const closed = `http://127.0.0.1:${await freePort()}/film.mp4`;
    await play(app, closed);
    await failure(`The proxy could not fetch the video: error sending request for url (${closed})`);
    await app.screenshot('player-failure-unreachable');

    // The session's token is withdrawn behind the page's back.
    const { value: login } = await app.invoke('login_via_netbird', { authServerUrl: 'demo' });
    await app.invoke('invalidate_token', { token: login.token });
    await play(app, nginx.url('film.mp4'));
    await failure('You are not signed in: the proxy serves only signed-in sessions.');
    await app.screenshot('player-failure-signed-out');
    await app.click('#player-sign-in');
    await app.waitFor(() => app.execute('return location.pathname === "/" && !!document.getElementById("connect-title")'));
  } finally {
    await app.stop();
  }
});

test('the Status screen keeps its samples across screens and labels its chart', async () => {
  const app = await App.start();
  try {
    const samples = () => app.execute('const c = document.getElementById("throughput-chart"); return c ? Number(c.dataset.samples) : -1');
    // The answers to the sampler's get_proxy_stats calls, seen on the page's
    // channel: a sample is taken per answered poll, and a poll begins only
    // once the one before has ended.
    await app.execute(`
      window.__statsCalls = new Set();
      window.__statsAnswers = 0;
      window.addEventListener('message', ({ data }) => {
        if (data?.__velloscape === 'call' && data.cmd === 'get_proxy_stats') window.__statsCalls.add(data.id);
        if (data?.__velloscape === 'reply' && window.__statsCalls.has(data.id)) window.__statsAnswers += 1;
      });`);
    const answers = () => app.execute('return window.__statsAnswers');
    await app.click('#nav-status');
    const before = await app.waitFor(async () => { const n = await samples(); return n >= 2 ? n : null; });
    await app.click('#nav-connect');
    // Away until the third answer: the two polls before it have ended.
    const answered = await answers();
    await app.waitFor(async () => (await answers()) >= answered + 3, { timeout: 60000 });
    await app.click('#nav-status');
    // Back at once with the samples taken meanwhile: nothing was lost.
    const back = await app.waitFor(async () => { const n = await samples(); return n >= 0 ? n : null; });
    assert.ok(back >= before + 2, `samples on leaving: ${before}, on return: ${back}`);
    const labels = await app.execute(`return {
      rate: [...document.querySelectorAll('#chart-rate-labels span')].map((s) => s.textContent),
      time: [...document.querySelectorAll('#chart-time-labels span')].map((s) => s.textContent) };`);
    assert.deepEqual(labels.time, ['2 min ago', '1 min ago', 'now']);
    assert.equal(labels.rate.length, 3);
    assert.equal(labels.rate[2], '0 B/s');
    assert.match(labels.rate[0], /\/s$/);
    await app.screenshot('status-chart');
  } finally {
    await app.stop();
  }
});
