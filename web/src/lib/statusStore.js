// The Status screen's samples. They are taken every 2 s from the start of the app,
// not only while the screen is shown, so the screen keeps its two minutes of
// history when the user comes back from another screen.
import { commands, errorText } from '../shell/index.js';
import { throughput } from './format.js';

export const POLL_MS = 2000;
export const HISTORY = 60; // two minutes at one sample every 2 s

// `readCpu` and `readBytes` are the two commands; both return promises.
export function createStatusSampler({ readCpu, readBytes, now = () => performance.now(), errorText = String }) {
  let state = { cpu: undefined, bytes: undefined, rates: [], errors: {} };
  const listeners = new Set();
  let last = null;
  let polling = false;
  let timer = null;

  const publish = (next) => {
    state = { ...state, ...next };
    for (const listener of listeners) listener();
  };

  const poll = async () => {
    // A slow answer must not pile up calls behind it.
    if (polling) return;
    polling = true;
    try {
      const [cpuResult, bytesResult] = await Promise.allSettled([readCpu(), readBytes()]);
      const next = { errors: {} };
      if (cpuResult.status === 'fulfilled') next.cpu = cpuResult.value;
      else next.errors.cpu = errorText(cpuResult.reason);
      if (bytesResult.status === 'fulfilled') {
        const sample = { at: now(), bytes: Number(bytesResult.value) };
        next.bytes = sample.bytes;
        if (last) next.rates = [...state.rates, throughput(last, sample)].slice(-HISTORY);
        last = sample;
      } else {
        next.errors.bytes = errorText(bytesResult.reason);
      }
      publish(next);
    } finally {
      polling = false;
    }
  };

  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    snapshot: () => state,
    poll,
    start() {
      if (timer) return;
      poll();
      timer = setInterval(poll, POLL_MS);
    },
    stop() {
      clearInterval(timer);
      timer = null;
    },
  };
}

let shared = null;

// The app's one sampler, on the native commands; App starts it once.
export function statusSampler() {
  shared ??= createStatusSampler({ readCpu: commands.getSystemStats, readBytes: commands.getProxyStats, errorText });
  return shared;
}
