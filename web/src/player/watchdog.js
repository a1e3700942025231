// Notices a video that should be playing and is not getting anywhere. WebKit
// neither errors nor asks again when the proxy's answer ends early (the
// upstream reset it) or never brings another byte (the upstream went silent):
// the picture would wait for ever. The player samples the video about once a
// second and feeds each sample here; the answer says what to do.
//
// - Activity is the clock moving, the buffered data growing or new bytes
//   arriving; a video that gets none of these for `stallMs` while it should
//   play is asked for again from where it stands ('recover'). Neither the
//   buffered ranges nor readyState tell a stall from a slow start in
//   WebKitGTK: it stops for want of data with seconds buffered ahead of the
//   playhead, and after a reload it reports enough data while it waits.
// - An answer that ended before the file did (the element says "ended" short
//   of the duration) is recovered at once.
// - Recoveries in a row count as a streak until the video has played on for
//   `progressSeconds`; a stall after `maxRecoveries` of them gives up
//   ('give-up'): the player then says the video server stopped sending.
// - Playback that moves on after giving up (the server came back) ends the
//   stalled state ('recovered').
// A paused video is never stalled: its clock restarts when it plays again.

export const STALL_MS = 8000;
export const MAX_RECOVERIES = 3;
// A recovery has helped once the video played this much further: the few
// seconds that a new answer brings before it stops at the same dead point do
// not count (a proxy's pieces are 512 KiB, seconds of a small video).
export const PROGRESS_SECONDS = 5;
// A bigger step of the clock between two samples is a seek, not playback.
const LARGEST_PLAYED_STEP = 5;
const ENDED_EARLY_SECONDS = 1;

export function createWatch() {
  return { activeAt: null, lastTime: 0, lastBuffered: 0, streak: 0, played: 0, gaveUp: false };
}

// Whether the element reports its end well before the file's duration.
export function endedEarly({ ended, currentTime, duration }) {
  return !!ended && Number.isFinite(duration) && duration - currentTime > ENDED_EARLY_SECONDS;
}

// sample: { now (ms), wantsPlay, currentTime, bufferedEnd (the end of the
// last buffered range), gotData (bytes arrived since the last sample), jumped
// (a seek or a reload since the last sample: the clock's step is then no
// playback), ended, duration }.
export function watchStep(state, sample, limits = {}) {
  const { stallMs = STALL_MS, maxRecoveries = MAX_RECOVERIES, progressSeconds = PROGRESS_SECONDS } = limits;
  const { now, wantsPlay, currentTime, bufferedEnd = 0, gotData = false, jumped = false } = sample;
  const next = { ...state };
  if (next.activeAt === null) {
    next.activeAt = now;
    next.lastTime = currentTime;
    next.lastBuffered = bufferedEnd;
    return { state: next, action: null };
  }
  const step = currentTime - state.lastTime;
  const active = step !== 0 || bufferedEnd > state.lastBuffered || gotData;
  next.lastTime = currentTime;
  next.lastBuffered = bufferedEnd;
  if (active) next.activeAt = now;

  let action = null;
  if (!jumped && step > 0 && step <= LARGEST_PLAYED_STEP) {
    next.played += step;
    if (next.played >= progressSeconds) {
      next.streak = 0;
      if (next.gaveUp) {
        next.gaveUp = false;
        action = 'recovered';
      }
    }
  }
  if (!wantsPlay) {
    next.activeAt = now;
    return { state: next, action };
  }
  if (next.gaveUp) return { state: next, action };

  if (endedEarly(sample) || now - next.activeAt >= stallMs) {
    if (next.streak >= maxRecoveries) {
      next.gaveUp = true;
      return { state: next, action: 'give-up' };
    }
    next.streak += 1;
    next.played = 0;
    next.activeAt = now;
    return { state: next, action: 'recover' };
  }
  return { state: next, action };
}
