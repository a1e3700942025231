// The app's one player. It outlives the Play screen: the screen shows it in its
// slot, and while other screens are shown it waits, still playing, in a hidden
// parking place, so leaving Play neither stops the video nor forgets the
// address or the position. Screens read its state with useSyncExternalStore.
//
// Besides ArtPlayer (artPlayer.js, hls.js for HLS), it keeps:
// - the phase for the chip (phase.js), taken from progress, not readyState;
// - a watchdog (watchdog.js) that asks again, quietly, from the current
//   position when the video gets nowhere, and after three recoveries in a row
//   says in the picture that the video server stopped sending;
// - the last video and its position in the web view's storage (lastVideo.js);
// - the keys Space and "f" while the player is on screen (shortcuts.js).
import { errorText } from '../shell/index.js';
import { describeProbe, probeAddress } from '../lib/playbackFailure.js';
import { decodeLastVideo, encodeLastVideo, LAST_VIDEO_KEY } from '../lib/lastVideo.js';
import { readStored, writeStored } from '../lib/storage.js';
import { createArtPlayer } from './artPlayer.js';
import { shortcutOf } from './shortcuts.js';
import { initialPhase, phaseAfter } from './phase.js';
import { createStalledMessage } from './stalledMessage.js';
import { createWatch, endedEarly, watchStep } from './watchdog.js';

const SAMPLE_MS = 1000;
const SAVE_EVERY_MS = 5000;
const MEDIA_EVENTS = ['loadstart', 'loadedmetadata', 'durationchange', 'progress', 'waiting', 'stalled', 'seeking', 'seeked', 'play', 'playing',
  'pause', 'canplay', 'timeupdate', 'ended', 'emptied'];

const remembered = decodeLastVideo(readStored(LAST_VIDEO_KEY, ''));

let state = {
  draftUrl: remembered?.url ?? '',
  subtitleUrl: '',
  subtitleStyle: { size: '1.2rem', color: '#ffffff', bg: '#000000cc' },
  // What plays: { url (upstream), playUrl | hlsUrl, mapUrl, subtitleUrl, limitBps, viaWorker, seq }.
  source: null,
  // The address of the last start, for "Try again" after a failure.
  lastUrl: '',
  phase: 'loading',
  // { probing } while the proxy is asked why, then { text, signIn }.
  failure: null,
  stalled: false,
  position: 0,
  duration: NaN,
};
const listeners = new Set();

function publish(patch) {
  state = { ...state, ...patch };
  for (const listener of listeners) listener();
}

export function subscribe(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function snapshot() {
  return state;
}

export function setDraftUrl(draftUrl) {
  publish({ draftUrl });
}

export function setSubtitleUrl(subtitleUrl) {
  publish({ subtitleUrl });
}

export function setSubtitleStyle(patch) {
  const subtitleStyle = { ...state.subtitleStyle, ...patch };
  applySubtitleStyle(subtitleStyle);
  publish({ subtitleStyle });
}

// The remembered video as the storage holds it now.
export function lastVideo() {
  return decodeLastVideo(readStored(LAST_VIDEO_KEY, ''));
}

// ---- the player's box, and where it is shown ----

let host = null;
let parking = null;
let slot = null;

function ensureHost() {
  if (host) return host;
  host = document.createElement('div');
  host.id = 'player';
  host.className = 'player';
  host.setAttribute('role', 'region');
  host.setAttribute('aria-label', 'Video player');
  host.hidden = true;
  parking = document.createElement('div');
  parking.id = 'player-parking';
  parking.hidden = true;
  document.body.append(parking);
  parking.append(host);
  applySubtitleStyle(state.subtitleStyle);
  window.addEventListener('keydown', onKeyDown, true);
  window.addEventListener('keyup', onKeyUp, true);
  window.addEventListener('pagehide', () => saveLastVideo());
  return host;
}

function applySubtitleStyle({ size, color, bg }) {
  if (!host) return;
  host.style.setProperty('--sub-size', size);
  host.style.setProperty('--sub-color', color);
  host.style.setProperty('--sub-bg', bg);
  host.style.setProperty('--sub-font', "'Outfit', sans-serif");
}

// The Play screen lends its slot; the player moves back to the parking place
// when the screen goes. Moving a playing video within the document keeps it playing.
export function attachPlayer(element) {
  ensureHost();
  slot = element;
  element.append(host);
  return () => {
    if (slot !== element) return;
    slot = null;
    parking.append(host);
  };
}

// ---- one source being played ----

let current = null;  // { art, video, hls, source, ... } of the source on screen
let seq = 0;

function teardown() {
  if (!current) return;
  const session = current;
  current = null;
  session.closed = true;
  clearInterval(session.timer);
  for (const name of MEDIA_EVENTS) session.video?.removeEventListener(name, session.onMedia);
  session.hls?.()?.destroy();
  session.art?.destroy(true);
  if (import.meta.env.DEV && window.__velloscapePlayer === session.art) delete window.__velloscapePlayer;
  host.hidden = true;
  delete host.dataset.recoveries;
  delete host.dataset.stalled;
}

// Plays `source` from `startAt` seconds, in place of whatever played before.
export function startPlayback(source, { startAt = 0 } = {}) {
  ensureHost();
  saveLastVideo();
  teardown();
  seq += 1;
  const playing = { ...source, seq };
  publish({ source: playing, lastUrl: source.url, failure: null, stalled: false, phase: 'loading', position: startAt, duration: NaN });
  host.hidden = false;
  try {
    mount(playing, startAt);
  } catch (err) {
    fail(seq, { mediaError: `the player could not start: ${errorText(err)}`, url: null });
    return;
  }
  saveLastVideo();
}

function mount(source, startAt) {
  const session = {
    source,
    startAt,
    art: null,
    video: null,
    hls: null,  // () => the hls.js instance, once ArtPlayer made one
    closed: false,
    // Whether the page means the video to play: autoplay, the user's play; a
    // recovery's reload pauses the element without the user asking.
    wantsPlay: true,
    reloading: false,
    phase: initialPhase(),
    watch: createWatch(),
    gotData: false,
    jumped: false,
    recoveries: 0,
    savedAt: 0,
    overlay: null,
  };
  current = session;
  const { art, video, hls } = createArtPlayer({
    container: host,
    source,
    startAt,
    onFailure: (failure) => {
      if (!session.closed) fail(source.seq, failure);
    },
  });
  if (session.closed) {
    // It failed while starting (no HLS here): nothing of it stays.
    art.destroy(true);
    return;
  }
  session.art = art;
  session.video = video;
  session.hls = hls;
  session.onMedia = (event) => onMedia(session, event.type);
  for (const name of MEDIA_EVENTS) video.addEventListener(name, session.onMedia);
  session.timer = setInterval(() => sample(session), SAMPLE_MS);
  play(session);
  if (import.meta.env.DEV) window.__velloscapePlayer = art;
}

function onMedia(session, type) {
  if (session.closed) return;
  const { video } = session;
  switch (type) {
    case 'play':
      session.wantsPlay = true;
      break;
    case 'pause':
      if (!session.reloading) session.wantsPlay = false;
      break;
    case 'ended':
      // An answer that ended before the file did looks like the end to the element.
      if (endedEarly(video)) {
        session.wantsPlay = true;
        recover(session);
      } else {
        session.wantsPlay = false;
      }
      break;
    case 'progress':
      session.gotData = true;
      break;
    case 'seeking':
      session.jumped = true;
      break;
    case 'seeked':
    case 'playing':
      if (session.reloading && session.pendingSeek === undefined) session.reloading = false;
      break;
    default:
      break;
  }
  const phase = phaseAfter(session.phase, type, {
    paused: video.paused,
    ended: video.ended,
    error: video.error,
    seeking: video.seeking,
    currentTime: video.currentTime,
    wantsPlay: session.wantsPlay,
  });
  session.phase = phase;
  const patch = {};
  if (phase.phase !== state.phase) patch.phase = phase.phase;
  // The screens show whole seconds: a new second is news, four time updates a second are not.
  const newSecond = Math.floor(video.currentTime) !== Math.floor(state.position);
  if (!session.reloading && (type === 'loadedmetadata' || type === 'seeked' || (type === 'timeupdate' && newSecond))) {
    patch.position = video.currentTime;
  }
  if (type === 'loadedmetadata' || type === 'durationchange') patch.duration = video.duration;
  if (Object.keys(patch).length) publish(patch);
  if (type === 'pause' || type === 'seeked' || type === 'ended' || performance.now() - session.savedAt > SAVE_EVERY_MS) {
    saveLastVideo();
  }
}

function bufferedEnd(video) {
  const ranges = video.buffered;
  return ranges && ranges.length ? ranges.end(ranges.length - 1) : 0;
}

function sample(session) {
  if (session.closed) return;
  const { video } = session;
  const result = watchStep(session.watch, {
    now: performance.now(),
    wantsPlay: session.wantsPlay,
    currentTime: video.currentTime,
    bufferedEnd: bufferedEnd(video),
    gotData: session.gotData,
    jumped: session.jumped || session.reloading,
    ended: video.ended,
    duration: video.duration,
  });
  session.watch = result.state;
  session.gotData = false;
  session.jumped = false;
  if (result.action === 'recover') recover(session);
  else if (result.action === 'give-up') showStalled(session);
  else if (result.action === 'recovered') hideStalled(session);
}

// Starts playback. A web view that refuses it (a policy against playing by
// itself) leaves the video waiting for the user, not for the server.
function play(session) {
  session.wantsPlay = true;
  session.video.play()?.catch?.((err) => {
    if (err?.name === 'NotAllowedError' && !session.closed) session.wantsPlay = false;
  });
}

// Asks the video server again from where the picture stands: hls.js loads
// again from the position; a file gets a fresh source, which drops the
// stuck answer and sends a new range request from the position.
function recover(session) {
  const { video, source } = session;
  const hls = session.hls();
  const at = session.reloading && session.pendingSeek !== undefined ? session.pendingSeek : video.currentTime;
  session.recoveries += 1;
  host.dataset.recoveries = String(session.recoveries);
  if (hls) {
    hls.stopLoad();
    hls.startLoad(at);
    play(session);
    return;
  }
  session.reloading = true;
  session.pendingSeek = at;
  session.jumped = true;
  video.addEventListener('loadedmetadata', () => {
    if (session.closed || session.pendingSeek !== at) return;
    session.pendingSeek = undefined;
    video.currentTime = at;
    play(session);
  }, { once: true });
  video.src = source.playUrl;
  video.load();
}

function showStalled(session) {
  host.dataset.stalled = '1';
  publish({ stalled: true });
  if (session.overlay) return;
  session.overlay = createStalledMessage({ position: session.video.currentTime, onRetry: () => retryStalled() });
  session.art.template.$player.append(session.overlay);
}

function hideStalled(session) {
  delete host.dataset.stalled;
  session.overlay?.remove();
  session.overlay = null;
  publish({ stalled: false });
}

// The user's Retry after the player gave up: a new streak from the position.
export function retryStalled() {
  const session = current;
  if (!session) return;
  hideStalled(session);
  session.watch = createWatch();
  session.wantsPlay = true;
  recover(session);
}

// ---- failures ----

function fail(failedSeq, { mediaError, url }) {
  if (failedSeq !== seq || state.failure) return;
  saveLastVideo();
  // The player is put away at once: it must not load its address again.
  teardown();
  publish({ source: null, stalled: false, failure: { probing: true } });
  (async () => {
    const probe = url ? await probeAddress(url) : null;
    if (failedSeq !== seq) return;
    publish({ failure: probe ? describeProbe(probe, mediaError) : { text: `The video could not be played: ${mediaError}.` } });
  })();
}

// ---- the remembered position ----

function saveLastVideo() {
  const session = current;
  if (!session || !session.source.url) return;
  const { video } = session;
  // While a reload or the first seek is under way, the element's clock is not
  // yet where the video stands.
  let position = video.currentTime;
  if (session.reloading && session.pendingSeek !== undefined) position = session.pendingSeek;
  else if (!session.phase.started) position = Math.max(position, session.startAt);
  session.savedAt = performance.now();
  writeStored(LAST_VIDEO_KEY, encodeLastVideo({ url: session.source.url, position, duration: video.duration }));
}

// ---- keys ----

const takenKeys = new Set();

function togglePlay() {
  if (current.video.paused || current.video.ended) play(current);
  else current.art.pause();
}

function onKeyDown(event) {
  const shortcut = shortcutOf(event, { playerShown: !!current && !!slot });
  if (!shortcut) return;
  // Taken here, before the player's own handler would toggle a second time and
  // before a focused button would take Space as a click.
  event.preventDefault();
  event.stopPropagation();
  takenKeys.add(event.code || event.key);
  if (shortcut === 'toggle-play') togglePlay();
  else if (shortcut === 'toggle-fullscreen') current.art.fullscreen = !current.art.fullscreen;
}

// A button "clicks" on Space's release: that release belongs to the player too.
function onKeyUp(event) {
  const key = event.code || event.key;
  if (!takenKeys.delete(key)) return;
  event.preventDefault();
  event.stopPropagation();
}
