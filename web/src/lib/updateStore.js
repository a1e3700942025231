// The installer download outlives the Update screen: its progress and its error are kept
// here so that leaving the screen and coming back loses neither.
import { commands, errorText, listen } from '../shell/index.js';

let state = { running: false, progress: null, error: '' };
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

function ensureListening() {
  if (!listening) {
    listening = listen('update-progress', (event) => {
      const pct = Number(event.payload);
      if (Number.isFinite(pct)) set({ progress: Math.min(100, Math.max(0, pct)) });
    }).catch((err) => {
      listening = null;
      set({ error: `Progress events are unavailable: ${errorText(err)}` });
    });
  }
  return listening;
}

export async function startUpdate(url, filename) {
  if (state.running) return;
  set({ running: true, progress: 0, error: '' });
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
