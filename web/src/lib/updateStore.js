// The installer download outlives the Update screen: the form, the progress and the
// error are kept here so that leaving the screen and coming back loses none of them.
import { commands, errorText, listen } from '../shell/index.js';
import { fileNameOf } from './proxy.js';

let state = {
  url: '',
  filename: '',
  // The file name follows the address's last path segment until the user edits
  // it, and again once the user clears it.
  nameFollowsUrl: true,
  running: false,
  // null until the first "update-progress" event of this download.
  progress: null,
  error: '',
};
const subscribers = new Set();
let listening = null;

function set(patch) {
  state = { ...state, ...patch };
  for (const fn of subscribers) fn();
}

export function subscribe(fn) {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

export function snapshot() {
  return state;
}

export function setUrl(url) {
  set(state.nameFollowsUrl ? { url, filename: fileNameOf(url) } : { url });
}

export function setFilename(filename) {
  set({ filename, nameFollowsUrl: filename === '' });
}

export function clearError() {
  if (state.error) set({ error: '' });
}

function ensureListening() {
  if (!listening) {
    listening = listen('update-progress', (event) => {
      const pct = Number(event.payload);
      if (state.running && Number.isFinite(pct)) set({ progress: Math.min(100, Math.max(0, pct)) });
    }).catch((err) => {
      listening = null;
      set({ error: `Progress events are unavailable: ${errorText(err)}` });
    });
  }
  return listening;
}

export async function startUpdate(url, filename) {
  if (state.running) return;
  set({ running: true, progress: null, error: '' });
  await ensureListening();
  try {
    // On success the installer starts and the app ends, so any answer means failure.
    await commands.downloadAndInstallUpdate(url, filename);
    set({ error: 'The update finished without starting the installer.' });
  } catch (err) {
    set({ error: errorText(err) });
  } finally {
    set({ running: false });
  }
}
