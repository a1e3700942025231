// What both engines are checked against: the upstream file, the Range cases and the
// in-page call that fetches through the worker and digests the body.

export const CHUNK = 262144;
export const SIZE = 3_000_123; // twelve chunks, the last one short
const LAST = SIZE - 1;

export const RANGE_CASES = [
  { name: 'no-range', range: null, start: 0, end: LAST },
  { name: 'open-end', range: 'bytes=100-', start: 100, end: LAST },
  { name: 'suffix', range: 'bytes=-500', start: 0, end: LAST },
  { name: 'list', range: 'bytes=0-100,200-300', start: 0, end: 100 },
  { name: 'bad-end', range: 'bytes=5-x', start: 5, end: LAST },
  { name: 'past-end', range: `bytes=0-${SIZE * 4}`, start: 0, end: LAST },
  { name: 'three-chunks', range: 'bytes=0-599999', start: 0, end: 599999 },
];

// Runs in the page (serialised into it): fetch through the worker on the page's origin.
export async function fetchViaWorker({ target, range }) {
  const headers = range === null ? {} : { Range: range };
  const res = await fetch(`/_videoproxy?url=${encodeURIComponent(target)}`, { headers });
  const out = { status: res.status, headers: {} };
  for (const [k, v] of res.headers) out.headers[k] = v;
  try {
    const buf = await res.arrayBuffer();
    const digest = await crypto.subtle.digest('SHA-256', buf);
    out.length = buf.byteLength;
    out.sha256 = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
  } catch (err) {
    out.bodyError = String(err);
  }
  return out;
}

// Runs in the page: register /sw.js and wait until it controls the page (no reload).
export async function registerWorker() {
  await navigator.serviceWorker.register('/sw.js');
  await navigator.serviceWorker.ready;
  if (!navigator.serviceWorker.controller) {
    await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }));
  }
  return !!navigator.serviceWorker.controller;
}

// The probe, then the range cut into whole chunks (the last may be short), sorted by start.
export function expectedRequests(start, end) {
  const want = ['bytes=0-0'];
  for (let s = start; s <= end; s += CHUNK) want.push(`bytes=${s}-${Math.min(s + CHUNK - 1, end)}`);
  return sortRanges(want);
}

export function sortRanges(ranges) {
  return [...ranges].sort((a, b) => parseInt(a.slice(6), 10) - parseInt(b.slice(6), 10) || a.length - b.length);
}
