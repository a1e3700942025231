// Video through the native proxy in the real app, from the page's own code and
// from its screens, clicked as a user would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { App } from './lib/app.mjs';
import { startNginx, makeVideo } from './lib/nginx.mjs';

let nginx;
before(() => {
  return startNginx().then((server) => {
    nginx = server;
    makeVideo(nginx.files);
  });
});
after(() => nginx?.stop());

test('after a demo login a <video> plays from the proxy URL', async () => {
  const app = await App.start();
  try {
    const { value: login } = await app.invoke('login_via_netbird', { authServerUrl: 'demo' });
    const { value: port } = await app.invoke('get_proxy_port');
    const source = `http://127.0.0.1:${port}/_videoproxy?url=${encodeURIComponent(nginx.url('clip.mp4'))}&token=${encodeURIComponent(login.token)}`;
    await app.execute(`
      const video = document.createElement('video');
      video.id = 'probe-video';
      video.muted = true;
      video.src = arguments[0];
      document.body.append(video);
      video.play().catch(() => {});`, [source]);
    await app.waitFor(() => app.execute('return document.getElementById("probe-video").currentTime > 1'), { timeout: 30000 });
    const stats = await app.invoke('get_proxy_stats');
    assert.ok(stats.value > 0, JSON.stringify(stats));
  } finally {
    await app.stop();
  }
});

test('a user signs in with the demo, plays, seeks and sees the bytes grow', async () => {
  const app = await App.start();
  try {
    await app.screenshot('screen-connect');
    await app.click('#demo-login');
    await app.waitFor(() => app.execute('return !!document.getElementById("profile-name")'));
    await app.screenshot('screen-connect-signed-in');

    await app.click('#nav-play');
    await app.type('#video-url', nginx.url('clip.mp4'));
    await app.click('#play-button');
    const video = 'document.getElementById("player-video")';
    await app.waitFor(() => app.execute(`const v = ${video}; return !!v && v.currentTime > 1`), { timeout: 30000 });
    await app.execute(`${video}.currentTime = 12`);
    await app.waitFor(() => app.execute(`const v = ${video}; return v.currentTime > 12.5 && !v.seeking`), { timeout: 30000 });
    await app.screenshot('screen-play');

    await app.click('#nav-status');
    // The status screen polls every 2 s: the counter is shown and the chart grows.
    const shown = () => app.execute(`
      const bytes = document.getElementById('status-bytes');
      const chart = document.getElementById('throughput-chart');
      return bytes && chart ? { bytes: Number(bytes.dataset.bytes), samples: Number(chart.dataset.samples) } : null;`);
    const first = await app.waitFor(async () => { const s = await shown(); return s && s.bytes > 0 ? s : null; });
    await app.waitFor(async () => (await shown()).samples > first.samples, { timeout: 10000 });
    await app.screenshot('screen-status');
    const total = await app.invoke('get_proxy_stats');
    assert.ok(total.value >= first.bytes, JSON.stringify({ total, first }));

    await app.click('#nav-update');
    await app.waitFor(() => app.execute('return !!document.getElementById("update-url")'));
    await app.screenshot('screen-update');
  } finally {
    await app.stop();
  }
});

test('with the service worker switched on, the video plays through it inside the app', async () => {
  const app = await App.start();
  try {
    await app.click('#demo-login');
    await app.waitFor(() => app.execute('return !!document.getElementById("profile-name")'));
    await app.click('#nav-play');
    await app.execute('document.querySelector("details")?.setAttribute("open", "")');
    await app.click('#use-service-worker');
    await app.waitFor(() => app.execute('return !!navigator.serviceWorker.controller'));
    assert.match(await app.execute('return navigator.serviceWorker.controller.scriptURL'), /\/sw\.js$/);
    await app.type('#video-url', nginx.url('clip.mp4'));
    await app.click('#play-button');
    const video = 'document.getElementById("player-video")';
    await app.waitFor(() => app.execute(`const v = ${video}; return !!v && v.currentTime > 1`), { timeout: 30000 });
    // The worker answers the page's own origin; the native proxy is not asked.
    assert.match(await app.execute(`return ${video}.currentSrc`), /^http:\/\/127\.0\.0\.1:\d+\/_videoproxy\?url=/);
    assert.equal(await app.execute(`return new URL(${video}.currentSrc).origin`), await app.execute('return location.origin'));
    await app.screenshot('screen-play-service-worker');
  } finally {
    await app.stop();
  }
});
