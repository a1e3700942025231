// A broken or silent video server never leaves the player on a spinner for
// ever: the page asks again from where the picture stopped, quietly, and when
// three recoveries in a row get nowhere it says so in the picture, with a
// Retry. The fault servers break the 30-second film 6 seconds in.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { App } from './lib/app.mjs';
import { startFaultyVideoServer } from './lib/faultyVideoServer.mjs';
import { filmInMemory, playingPast, playVideo, signInWithDemo, video } from './lib/player.mjs';

const BREAK_SECONDS = 6;
let film;
before(() => {
  film = filmInMemory();
});

const recoveries = (app) => app.execute('return Number(document.getElementById("player").dataset.recoveries ?? 0)');

test('a server that resets every range past a point for 12 s: the player gets past that point by itself', async () => {
  const server = await startFaultyVideoServer({
    file: film.file, name: 'resets.mp4', breakAt: film.offsetAt(BREAK_SECONDS), mode: 'reset', faultMs: 12000,
  });
  const app = await App.start();
  try {
    await signInWithDemo(app);
    await playVideo(app, server.url);
    await playingPast(app, 1);
    // Past the point the server broke, with no one touching anything; the guard
    // leaves room for the server's 12 s and the watchdog's 8 s on a slow machine.
    await playingPast(app, BREAK_SECONDS + 4, 120000);
    assert.ok(server.log.some((entry) => entry.broken), 'the server broke ranges');
    assert.ok(await recoveries(app) >= 1, 'the page asked again');
    // Quietly: no failure, no message.
    assert.equal(await app.execute('return document.getElementById("player-stalled") === null && document.getElementById("player-failure") === null'), true);
    await app.screenshot('player-recovered-after-resets');
  } finally {
    await app.stop();
    await server.stop();
  }
});

test('a server that goes silent past a point: the player says so within a minute, the app answers meanwhile, Retry plays on', async () => {
  const server = await startFaultyVideoServer({
    file: film.file, name: 'silent.mp4', breakAt: film.offsetAt(BREAK_SECONDS), mode: 'silent',
  });
  const app = await App.start();
  try {
    await signInWithDemo(app);
    await playVideo(app, server.url);
    await playingPast(app, 1);
    // The picture stops before the dead point (the web view waits for its buffer
    // to refill, with seconds of data in hand), then four stalls of 8 s (the
    // first and three after recoveries) and the message: within a minute of the
    // stall, whose moment varies, so the guard runs from the first second played.
    let answered = 0;
    const said = () => app.execute(`const v = ${video}; return { stalled: !!document.getElementById('player-stalled'),
      time: v.currentTime, readyState: v.readyState, recoveries: document.getElementById('player').dataset.recoveries ?? '0' }`);
    await app.waitFor(async () => {
      const stats = await app.invoke('get_system_stats');
      assert.equal(stats.error, undefined, JSON.stringify(stats));
      answered += 1;
      return (await said()).stalled;
    }, { timeout: 75000, interval: 1000 }).catch(async (error) => {
      throw new Error(`no message within a minute of the stall: ${JSON.stringify(await said())}`, { cause: error });
    });
    assert.ok(answered > 5, `commands answered while the video waited: ${answered}`);
    assert.ok(await recoveries(app) >= 3);
    const shown = await app.execute(`return { text: document.getElementById('player-stalled-text').textContent,
      retry: document.getElementById('player-stalled-retry').textContent, phase: document.getElementById('player-phase').dataset.phase,
      failure: !!document.getElementById('player-failure'), time: ${video}.currentTime }`);
    assert.equal(shown.text, 'The video server stopped sending the video.');
    assert.equal(shown.retry, 'Retry');
    assert.equal(shown.failure, false);
    assert.equal(shown.phase, 'stalled');
    assert.ok(shown.time < BREAK_SECONDS + 1, JSON.stringify(shown));
    await app.screenshot('player-server-silent');

    // The server is back: Retry goes on from where the picture stopped.
    server.serveNormally();
    await app.click('#player-stalled-retry');
    await playingPast(app, BREAK_SECONDS + 3, 60000);
    assert.equal(await app.execute('return document.getElementById("player-stalled")'), null);
  } finally {
    await app.stop();
    await server.stop();
  }
});
