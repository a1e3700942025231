// Streams videos for the page straight from their server: one-byte probe for the total
// length, then the wanted range in parallel chunks, handed to the player strictly in order.
// Requests it cannot size go on unchanged, so a native-proxy address still reaches the proxy.

const CHUNK_SIZE = 256 * 1024;
const CONCURRENCY = 6;

self.addEventListener('install', () => {
  // A new version takes over without waiting for the old one's pages to close.
  self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  // Open pages come under control without a reload.
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (url.pathname !== '/_videoproxy') return;
  const targetUrl = url.searchParams.get('url');
  if (!targetUrl) return;
  event.respondWith(handleVideoProxy(event.request, targetUrl));
});

async function handleVideoProxy(request, targetUrl) {
  const rangeHeader = request.headers.get('Range') || 'bytes=0-';
  const match = rangeHeader.match(/bytes=(\d+)-(.*)/);
  let startByte = 0;
  let endByte;
  if (match) {
    startByte = parseInt(match[1], 10);
    if (match[2] !== '') endByte = parseInt(match[2], 10);
  }

  // The length comes from a one-byte GET: many storage servers leave the
  // cross-origin headers off HEAD answers.
  let probe;
  try {
    probe = await fetch(targetUrl, { headers: { Range: 'bytes=0-0' } });
  } catch (err) {
    console.error('Initial size request failed (CORS?)', err);
    return fetch(request);
  }
  // Only the head matters; let the connection go instead of holding it for an unread body.
  if (probe.body) probe.body.cancel().catch(() => {});
  if (probe.status < 200 || probe.status > 299) return fetch(request);

  let totalLength;
  const contentRange = probe.headers.get('Content-Range');
  if (contentRange) {
    const total = contentRange.match(/\/(\d+)$/);
    if (total) totalLength = parseInt(total[1], 10);
  }
  if (!totalLength && probe.status === 200) {
    const contentLength = probe.headers.get('Content-Length');
    if (contentLength) totalLength = parseInt(contentLength, 10);
  }
  if (!totalLength) return fetch(request); // missing, 0 or NaN

  if (endByte === undefined || Number.isNaN(endByte)) endByte = totalLength - 1;
  endByte = Math.min(endByte, totalLength - 1);

  if (startByte > endByte) {
    // Nothing to send (a start at or past the end, or an end before the start): an empty
    // answer that ends at once, rather than a stream that would never close.
    return new Response(null, {
      status: 206,
      headers: [
        ['Content-Type', 'video/mp4'],
        ['Accept-Ranges', 'bytes'],
        ['Content-Length', '0'],
        ['Content-Range', `bytes */${totalLength}`],
        ['Access-Control-Allow-Origin', '*'],
      ],
    });
  }

  const stream = chunkStream(request, targetUrl, startByte, endByte);
  return new Response(stream, {
    status: 206,
    headers: [
      ['Content-Type', 'video/mp4'],
      ['Accept-Ranges', 'bytes'],
      ['Content-Length', String(endByte - startByte + 1)],
      ['Content-Range', `bytes ${startByte}-${endByte}/${totalLength}`],
      ['Access-Control-Allow-Origin', '*'],
    ],
  });
}

function chunkStream(request, targetUrl, startByte, endByte) {
  const fetchQueue = [];
  for (let offset = startByte, index = 0; offset <= endByte; offset += CHUNK_SIZE, index += 1) {
    fetchQueue.push({ index, start: offset, end: Math.min(offset + CHUNK_SIZE - 1, endByte) });
  }
  const totalChunks = fetchQueue.length;
  const chunkBuffers = new Map();
  let activeFetches = 0;
  let nextExpectedIndex = 0;
  let isCancelled = false;
  let fetchError = null;
  let controller;

  function scheduleNext() {
    if (isCancelled || fetchError) return;
    while (activeFetches < CONCURRENCY && fetchQueue.length > 0) {
      const chunk = fetchQueue.shift();
      activeFetches += 1;
      downloadChunk(chunk);
    }
  }

  async function downloadChunk(chunk) {
    if (isCancelled || fetchError) return;
    try {
      // A started chunk fetch is never aborted; its bytes are dropped if no longer wanted.
      const response = await fetch(targetUrl, { headers: { Range: `bytes=${chunk.start}-${chunk.end}` } });
      if (response.status < 200 || response.status > 299) throw new Error(`HTTP ${response.status}`);
      const data = new Uint8Array(await response.arrayBuffer());
      if (!isCancelled) {
        chunkBuffers.set(chunk.index, data);
        processBuffers();
      }
    } catch (err) {
      if (!fetchError) fetchError = err;
      if (!isCancelled) {
        try {
          controller.error(err);
        } catch {
          // already failed by an earlier chunk
        }
      }
    } finally {
      activeFetches -= 1;
      scheduleNext();
    }
  }

  function processBuffers() {
    if (isCancelled) return;
    while (chunkBuffers.has(nextExpectedIndex)) {
      const data = chunkBuffers.get(nextExpectedIndex);
      chunkBuffers.delete(nextExpectedIndex);
      try {
        controller.enqueue(data);
      } catch {
        // The reader has gone (cancelled) or the stream has failed: stop handing on.
        isCancelled = true;
        return;
      }
      nextExpectedIndex += 1;
    }
    if (nextExpectedIndex === totalChunks && !isCancelled) {
      try {
        controller.close();
      } catch {
        // closing an already finished stream changes nothing
      }
    }
  }

  return new ReadableStream({
    start(c) {
      controller = c;
      if (request.signal) {
        request.signal.addEventListener('abort', () => {
          isCancelled = true;
        });
      }
      scheduleNext();
    },
    // A reader's cancel is noticed at the next hand-on, which the stream then refuses.
    cancel() {},
  });
}
