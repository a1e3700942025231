// What the player is doing, for the chip beside it, taken from what the video
// does rather than from its readyState: WebKitGTK keeps readyState at 2 after a
// seek while the picture moves, so "has enough data" says nothing there. The
// phase follows the media events and, above all, the clock moving forward.

export const PHASE_LABELS = {
  loading: 'Loading…',
  buffering: 'Buffering…',
  playing: 'Playing',
  paused: 'Paused',
  ended: 'Ended',
  failed: 'Failed',
  // Not a phase of the video's own: the player gave up asking the video server.
  stalled: 'Stopped: the video server sends nothing',
};

export function initialPhase() {
  return { phase: 'loading', started: false, lastTime: 0 };
}

// `media`: { paused, ended, error, seeking, currentTime, wantsPlay }; wantsPlay
// is whether the page means the video to play (a reload for a recovery pauses
// the element for a moment without the user asking).
export function phaseAfter(state, event, media) {
  const next = { ...state, lastTime: media.currentTime };
  const stopped = media.paused && !media.wantsPlay;
  const waiting = () => (next.started ? 'buffering' : 'loading');
  if (media.error || event === 'error') {
    next.phase = 'failed';
    return next;
  }
  if (media.ended || event === 'ended') {
    next.phase = 'ended';
    return next;
  }
  if (stopped) {
    if (event === 'pause' || next.started || state.phase === 'paused') next.phase = 'paused';
    return next;
  }
  switch (event) {
    case 'playing':
      next.started = true;
      next.phase = media.seeking ? 'buffering' : 'playing';
      break;
    case 'timeupdate':
      // The clock moving forward while playing is the one sure sign of playback.
      if (!media.paused && !media.seeking && media.currentTime > state.lastTime) {
        next.started = true;
        next.phase = 'playing';
      }
      break;
    case 'waiting':
    case 'seeking':
    case 'loadstart':
    case 'emptied':
      next.phase = waiting();
      break;
    case 'play':
      if (state.phase === 'paused' || state.phase === 'ended') next.phase = waiting();
      break;
    default:
      break;
  }
  return next;
}
