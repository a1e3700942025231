// Building the addresses the player fetches through.

import { readWebAddress } from './webAddress.js';

export const PROXY_PATH = '/_videoproxy';

export function buildProxyUrl(port, videoUrl, token, limitBps) {
  const p = Number(port);
  if (!Number.isInteger(p) || p <= 0 || p > 65535) throw new Error(`Invalid proxy port: ${port}`);
  let url = `http://127.0.0.1:${p}${PROXY_PATH}?url=${encodeURIComponent(videoUrl)}&token=${encodeURIComponent(token ?? '')}`;
  if (limitBps !== undefined && limitBps !== null && Number(limitBps) > 0) {
    url += `&limitBps=${Math.floor(Number(limitBps))}`;
  }
  return url;
}

// The service worker takes any request whose path is the proxy path, on the page's origin too.
export function buildWorkerUrl(origin, videoUrl) {
  return `${origin}${PROXY_PATH}?url=${encodeURIComponent(videoUrl)}`;
}

// Only web addresses are played; anything else is refused before it reaches the proxy.
export function checkVideoUrl(text) {
  const { trimmed, empty, invalid, parsed, isWeb } = readWebAddress(text);
  if (empty) return { error: 'Enter a video URL.' };
  if (invalid) return { error: `Not a valid URL: ${trimmed}` };
  if (!isWeb) return { error: `Only http and https videos can be played: ${trimmed}` };
  return { url: parsed.href };
}

export function isHlsUrl(videoUrl) {
  try {
    return new URL(videoUrl).pathname.toLowerCase().endsWith('.m3u8');
  } catch {
    return /\.m3u8(\?|#|$)/i.test(String(videoUrl));
  }
}

// The rate limit is entered in KiB/s; empty or 0 means no limit.
export function parseRateLimit(text) {
  const trimmed = String(text ?? '').trim();
  if (trimmed === '' || trimmed === '0') return { limitBps: 0 };
  if (!/^\d+(\.\d+)?$/.test(trimmed)) return { error: `Rate limit must be a number of KiB/s: ${trimmed}` };
  const bps = Math.round(Number(trimmed) * 1024);
  if (!Number.isSafeInteger(bps)) return { error: `Rate limit is too large: ${trimmed}` };
  return { limitBps: bps };
}

// The login accepts user:password@host; a remembered address must not keep the password.
export function withoutCredentials(text) {
  try {
    const parsed = new URL(text);
    if (!parsed.username && !parsed.password) return text;
    parsed.username = '';
    parsed.password = '';
    return parsed.href;
  } catch {
    return text;
  }
}

// A file name suggested from an installer URL: its last path segment, decoded, reduced to a
// plain name (no folder parts, no leading dots) so it cannot point outside the temp folder.
export function fileNameOf(url) {
  let last;
  try {
    last = new URL(url).pathname.split('/').filter(Boolean).pop() ?? '';
  } catch {
    return '';
  }
  try {
    last = decodeURIComponent(last);
  } catch {
    /* keep the raw segment */
  }
  return last.replace(/[\\/:*?"<>|\x00-\x1f]/g, '_').replace(/^\.+/, '');
}
