import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepsOwnKeys, shortcutOf } from '../src/player/shortcuts.js';
import { initialPhase, phaseAfter } from '../src/player/phase.js';
import { createWatch, endedEarly, MAX_RECOVERIES, PROGRESS_SECONDS, STALL_MS, watchStep } from '../src/player/watchdog.js';
import { decodeLastVideo, encodeLastVideo, formatClock, resumeOffer } from '../src/lib/lastVideo.js';

test('Space and "f" belong to the player wherever the focus is, but in a field, a list or a box', () => {
  const key = (k, target, extra = {}) => ({ key: k, code: k === ' ' ? 'Space' : `Key${k.toUpperCase()}`, target, ...extra });
  const shown = { playerShown: true };
  const theirs = [
    { tagName: 'BODY' }, { tagName: 'DIV' }, { tagName: 'BUTTON' }, { tagName: 'A' }, { tagName: 'SUMMARY' },
    { tagName: 'INPUT', type: 'submit' }, { tagName: 'INPUT', type: 'button' }, { tagName: 'VIDEO' }, null,
  ];
  for (const target of theirs) {
    assert.equal(shortcutOf(key(' ', target), shown), 'toggle-play', JSON.stringify(target));
    assert.equal(shortcutOf(key('f', target), shown), 'toggle-fullscreen', JSON.stringify(target));
    assert.equal(shortcutOf(key('F', target), shown), 'toggle-fullscreen', JSON.stringify(target));
  }
  const own = [
    { tagName: 'INPUT', type: 'text' }, { tagName: 'INPUT', type: 'url' }, { tagName: 'INPUT' }, { tagName: 'INPUT', type: 'checkbox' },
    { tagName: 'INPUT', type: 'color' }, { tagName: 'TEXTAREA' }, { tagName: 'SELECT' }, { tagName: 'DIV', isContentEditable: true },
  ];
  for (const target of own) {
    assert.equal(keepsOwnKeys(target), true, JSON.stringify(target));
    assert.equal(shortcutOf(key(' ', target), shown), null, JSON.stringify(target));
    assert.equal(shortcutOf(key('f', target), shown), null, JSON.stringify(target));
  }
  const body = { tagName: 'BODY' };
  // Not the player's: no player on screen, a modifier, another key, typing in an input method.
  assert.equal(shortcutOf(key(' ', body), { playerShown: false }), null);
  for (const extra of [{ ctrlKey: true }, { altKey: true }, { metaKey: true }, { isComposing: true }]) {
    assert.equal(shortcutOf(key(' ', body, extra), shown), null, JSON.stringify(extra));
  }
  assert.equal(shortcutOf(key('k', body), shown), null);
  // A held Space is taken (no scrolling, no click) but toggles only once.
  assert.equal(shortcutOf(key(' ', { tagName: 'BUTTON' }, { repeat: true }), shown), 'repeat');
});

test('the phase follows the clock, not readyState: a seek leaves no "Buffering…" behind', () => {
  const media = (extra) => ({ paused: false, ended: false, error: null, seeking: false, currentTime: 0, wantsPlay: true, ...extra });
  // Each step: [event, media] → expected phase.
  const steps = [
    ['loadstart', media({ paused: true }), 'loading'],
    ['waiting', media({ paused: true }), 'loading'],
    ['playing', media({ currentTime: 0 }), 'playing'],
    ['timeupdate', media({ currentTime: 1 }), 'playing'],
    // A seek: WebKitGTK sends seeking, seeked, and then only timeupdates (readyState stays 2).
    ['seeking', media({ seeking: true, currentTime: 12 }), 'buffering'],
    ['timeupdate', media({ seeking: true, currentTime: 12 }), 'buffering'],
    ['seeked', media({ currentTime: 12 }), 'buffering'],
    ['timeupdate', media({ currentTime: 12.25 }), 'playing'],
    ['waiting', media({ currentTime: 12.5 }), 'buffering'],
    ['timeupdate', media({ currentTime: 12.5 }), 'buffering'],
    ['timeupdate', media({ currentTime: 12.75 }), 'playing'],
    ['pause', media({ paused: true, wantsPlay: false, currentTime: 13 }), 'paused'],
    ['seeking', media({ paused: true, wantsPlay: false, seeking: true, currentTime: 20 }), 'paused'],
    ['seeked', media({ paused: true, wantsPlay: false, currentTime: 20 }), 'paused'],
    ['play', media({ currentTime: 20 }), 'buffering'],
    ['timeupdate', media({ currentTime: 20.25 }), 'playing'],
    // A recovery's reload: the element pauses and starts over, the page still means it to play.
    ['emptied', media({ paused: true, currentTime: 0 }), 'buffering'],
    ['loadstart', media({ paused: true, currentTime: 0 }), 'buffering'],
    ['playing', media({ currentTime: 20.25 }), 'playing'],
    ['ended', media({ ended: true, paused: true, wantsPlay: false, currentTime: 30 }), 'ended'],
    ['error', media({ error: { code: 2 } }), 'failed'],
  ];
  let state = initialPhase();
  for (const [i, [event, m, expected]] of steps.entries()) {
    state = phaseAfter(state, event, m);
    assert.equal(state.phase, expected, `step ${i}: ${event}`);
  }
  // Paused by the user before the first frame: paused, not loading for ever.
  assert.equal(phaseAfter(initialPhase(), 'pause', media({ paused: true, wantsPlay: false })).phase, 'paused');
});

// Feeds the watchdog a run of samples one second apart; answers the actions in order.
function run(samples, { state = createWatch(), start = 0 } = {}) {
  const actions = [];
  let now = start;
  for (const s of samples) {
    const result = watchStep(state, { wantsPlay: true, bufferedEnd: 0, ...s, now });
    state = result.state;
    if (result.action) actions.push([now / 1000, result.action]);
    now += 1000;
  }
  return { actions, state, now };
}
const still = (n, at, extra = {}) => Array.from({ length: n }, () => ({ currentTime: at, ...extra }));
const playing = (from, seconds) => Array.from({ length: seconds }, (_, i) => ({ currentTime: from + i + 1 }));

test('the watchdog asks again after 8 s without progress, three times, then gives up', () => {
  assert.equal(STALL_MS, 8000);
  assert.equal(MAX_RECOVERIES, 3);
  assert.equal(PROGRESS_SECONDS, 5);
  // Plays 10 s, then nothing moves: recoveries at 8 s intervals, then the message.
  const { actions } = run([...playing(0, 10), ...still(40, 10)]);
  assert.deepEqual(actions, [[17, 'recover'], [25, 'recover'], [33, 'recover'], [41, 'give-up']]);

  // Bytes arriving (a slow server, a rate limit) or the buffer growing is no stall.
  assert.deepEqual(run([...playing(0, 3), ...still(30, 3, { gotData: true })]).actions, []);
  assert.deepEqual(run([...playing(0, 3), ...Array.from({ length: 30 }, (_, i) => ({ currentTime: 3, bufferedEnd: 3 + i * 0.1 }))]).actions, []);
  // Paused by the user: the clock does not run; playing again starts it afresh.
  const paused = run([...playing(0, 3), ...still(30, 3, { wantsPlay: false }), ...still(7, 3)]);
  assert.deepEqual(paused.actions, []);
  // Buffered seconds ahead prove nothing (WebKitGTK stops with them when the download stalls).
  assert.deepEqual(run([...playing(0, 3), ...still(9, 3, { bufferedEnd: 9 })]).actions, [[11, 'recover']]);
  // A video that never starts (a silent server from the first byte) is asked again too.
  assert.deepEqual(run(still(9, 0)).actions, [[8, 'recover']]);
});

test('a streak ends only once the video has played on; giving up ends when playback moves again', () => {
  // Recovery, then the server serves again: after 5 s of playback the streak is over,
  // so a later stall starts a new streak of three.
  const first = run([...playing(0, 5), ...still(9, 5), ...playing(5, 6), ...still(33, 11)]);
  assert.deepEqual(first.actions.map(([, a]) => a), ['recover', 'recover', 'recover', 'recover', 'give-up']);
  // Moving a little after each recovery (the last bytes before the dead point) is no progress.
  const creeping = run([...playing(0, 5), ...still(9, 5), ...playing(5, 2), ...still(8, 7), ...playing(7, 2), ...still(8, 9),
    ...playing(9, 2), ...still(8, 11)]);
  assert.deepEqual(creeping.actions.map(([, a]) => a), ['recover', 'recover', 'recover', 'give-up']);
  // A reload's jump back to 0 and forward to the position is no playback either.
  const jumps = run([...playing(0, 5), ...still(9, 5), { currentTime: 0, jumped: true }, { currentTime: 5, jumped: true }, ...still(8, 5)]);
  assert.deepEqual(jumps.actions.map(([, a]) => a), ['recover', 'recover']);
  // After giving up, playback that moves on clears the message.
  const gaveUp = run([...playing(0, 2), ...still(40, 2)]);
  assert.equal(gaveUp.state.gaveUp, true);
  const back = run(playing(2, 6), { state: gaveUp.state, start: gaveUp.now });
  assert.deepEqual(back.actions.map(([, a]) => a), ['recovered']);
  assert.equal(back.state.streak, 0);
});

test('an answer that ended before the file did is recovered at once', () => {
  assert.equal(endedEarly({ ended: true, currentTime: 12, duration: 30 }), true);
  assert.equal(endedEarly({ ended: true, currentTime: 29.96, duration: 30 }), false);
  assert.equal(endedEarly({ ended: false, currentTime: 12, duration: 30 }), false);
  assert.equal(endedEarly({ ended: true, currentTime: 12, duration: NaN }), false);
  const { actions } = run([...playing(0, 3), { currentTime: 3, ended: true, duration: 30 }]);
  assert.deepEqual(actions, [[3, 'recover']]);
});

test('the last video is stored as JSON that survives garbage, and offers to resume', () => {
  const stored = encodeLastVideo({ url: 'https://user:secret@media.example.net/film.mp4', position: 754.26, duration: 1800 });
  assert.deepEqual(JSON.parse(stored), { url: 'https://media.example.net/film.mp4', position: 754.3, duration: 1800 });
  assert.deepEqual(decodeLastVideo(stored), { url: 'https://media.example.net/film.mp4', position: 754.3, duration: 1800 });
  assert.deepEqual(decodeLastVideo(encodeLastVideo({ url: 'http://h/v.m3u8', position: NaN, duration: Infinity })),
    { url: 'http://h/v.m3u8', position: 0, duration: null });
  for (const bad of [null, '', 'not json', '[]', '3', '{}', '{"url":"file:///etc/passwd","position":3}', '{"url":"javascript:alert(1)","position":3}',
    '{"url":"https://h/v.mp4","position":-1}', '{"url":"https://h/v.mp4","position":"12"}', '{"url":"https://h/v.mp4"}',
    JSON.stringify({ url: `https://h/${'a'.repeat(9000)}`, position: 1 })]) {
    assert.equal(decodeLastVideo(bad), null, String(bad).slice(0, 60));
  }

  const last = { url: 'https://media.example.net/film.mp4', position: 754.3, duration: 1800 };
  assert.deepEqual(resumeOffer(last, ' https://media.example.net/film.mp4 '), { position: 754.3, label: 'Resume at 12:34' });
  assert.equal(resumeOffer(last, 'https://media.example.net/other.mp4'), null);
  assert.equal(resumeOffer({ ...last, position: 3 }, last.url), null);
  assert.equal(resumeOffer({ ...last, position: 1797 }, last.url), null);
  assert.deepEqual(resumeOffer({ ...last, duration: null }, last.url)?.label, 'Resume at 12:34');
  assert.equal(resumeOffer(null, last.url), null);

  for (const [seconds, text] of [[0, '0:00'], [9.9, '0:09'], [754.3, '12:34'], [3723, '1:02:03'], [NaN, '0:00'], [-4, '0:00']]) {
    assert.equal(formatClock(seconds), text);
  }
});
