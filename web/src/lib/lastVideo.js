// The last video watched and where it stood, kept in the web view's storage so
// that the next run can offer to go on from there. Stored as JSON:
// {"url": "<http(s) address>", "position": <seconds>, "duration": <seconds or null>}.
// Whatever else is found under the key (an older form, a hand edit, a full
// disk's half write) reads as nothing remembered.
import { withoutCredentials } from './proxy.js';

export const LAST_VIDEO_KEY = 'velloscape.lastVideo';
// Closer than this to the start or the end, starting over is as good as resuming.
export const RESUME_MARGIN_SECONDS = 5;
const MAX_URL_LENGTH = 8192;

function isWebAddress(text) {
  try {
    const { protocol } = new URL(text);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

// A user name and password in the address are not kept on disk.
export function encodeLastVideo({ url, position, duration }) {
  return JSON.stringify({
    url: withoutCredentials(String(url)),
    position: Number.isFinite(position) && position > 0 ? Math.round(position * 10) / 10 : 0,
    duration: Number.isFinite(duration) && duration > 0 ? Math.round(duration * 10) / 10 : null,
  });
}

export function decodeLastVideo(text) {
  if (typeof text !== 'string' || !text) return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const { url, position, duration } = value;
  if (typeof url !== 'string' || url.length > MAX_URL_LENGTH || !isWebAddress(url)) return null;
  if (typeof position !== 'number' || !Number.isFinite(position) || position < 0) return null;
  const known = typeof duration === 'number' && Number.isFinite(duration) && duration > 0;
  return { url, position, duration: known ? duration : null };
}

// "12:34", or "1:02:03" from an hour on.
export function formatClock(seconds) {
  const total = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

// The offer to go on with the remembered video, when the address in the field
// is that video's and the position is worth resuming at.
export function resumeOffer(lastVideo, fieldUrl) {
  if (!lastVideo) return null;
  if (String(fieldUrl ?? '').trim() !== lastVideo.url) return null;
  const { position, duration } = lastVideo;
  if (position < RESUME_MARGIN_SECONDS) return null;
  if (duration !== null && duration - position < RESUME_MARGIN_SECONDS) return null;
  return { position, label: `Resume at ${formatClock(position)}` };
}
