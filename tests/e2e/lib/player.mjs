// Steps of the player tests, done as a user does them: sign in with the demo,
// open Play, paste an address, press Play; and what the test reads back.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeFilm } from './nginx.mjs';

export const video = 'document.getElementById("player-video")';

export async function signInWithDemo(app) {
  await app.click('#nav-connect');
  await app.click('#demo-login');
  await app.waitFor(() => app.execute('return !!document.getElementById("profile-name")'));
}

// Opens Play, types the address and clicks Play (which keeps the focus, as after a real click).
export async function playVideo(app, url) {
  await app.click('#nav-play');
  await app.type('#video-url', url);
  await app.click('#play-button');
}

export async function playingPast(app, seconds, timeout = 30000) {
  try {
    return await app.waitFor(
      () => app.execute(`const v = ${video}; return !!v && !v.paused && !v.seeking && v.currentTime > ${seconds} && v.currentTime`),
      { timeout });
  } catch (error) {
    // Say where the player stood, so that a failure on a busy machine explains itself.
    const stood = await app.execute(`const v = ${video}; const box = document.getElementById('player');
      return v && { time: v.currentTime, paused: v.paused, seeking: v.seeking, readyState: v.readyState, networkState: v.networkState,
        phase: document.getElementById('player-phase')?.dataset.phase, recoveries: box?.dataset.recoveries ?? '0',
        stalled: !!box?.dataset.stalled, failure: document.getElementById('player-failure')?.textContent ?? null }`).catch(() => null);
    throw new Error(`not playing past ${seconds} s within ${timeout / 1000} s: ${JSON.stringify(stood)}`, { cause: error });
  }
}

export function videoState(app) {
  return app.execute(`const v = ${video}; return v && { time: v.currentTime, paused: v.paused, src: v.currentSrc,
    phase: document.getElementById('player-phase')?.dataset.phase ?? null }`);
}

// A click on the picture, away from its middle (where the paused player shows
// its big play icon). Two clicks closer than the player's double-click time
// (300 ms) would be a double click, which goes full screen: like a person's,
// this click comes a moment after the last.
const lastClick = new WeakMap();
export async function clickPicture(app) {
  const since = Date.now() - (lastClick.get(app) ?? 0);
  if (since < 500) await sleep(500 - since);
  lastClick.set(app, Date.now());
  const id = await app.findElement('#player-video');
  await app.sessionRequest('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', duration: 0, origin: { 'element-6066-11e4-a52e-4f735466cecf': id }, x: -120, y: -60 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ] }],
  });
  await app.sessionRequest('DELETE', '/actions');
}

// The 30-second film of nginx.mjs, in memory, with the byte offset at which
// a given number of seconds of it have gone by (near enough: the index is at
// the front and the picture's bytes run evenly through the file).
export function filmInMemory() {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'velloscape-e2e-film-'));
  try {
    const file = readFileSync(makeFilm(folder));
    const duration = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0',
      path.join(folder, 'film.mp4')], { encoding: 'utf8' }).trim());
    return { file, duration, offsetAt: (s) => Math.floor((file.length * s) / duration) };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
