// The page's service worker in Chromium against a real nginx upstream: ranges, chunking,
// concurrency, pass-through and failure, with the bytes checked against the file.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { DIST, launchChromium, startNginx, startStaticServer, tempFolder } from './harness.js';
import { CHUNK, SIZE, RANGE_CASES, expectedRequests, fetchViaWorker, registerWorker, sortRanges } from './cases.js';

let data;
let nginx;
let web;
let browser;
let page;
let root;

const sha = (buf) => crypto.createHash('sha256').update(buf).digest('hex');

const viaWorker = (target, range) => page.evaluate(fetchViaWorker, { target, range });

const requestsOf = (name) => nginx.log().filter((e) => e.uri.endsWith(`case=${name}`));

// Most requests in flight at once, from nginx's start and end times (1 ms of slack for rounding).
function mostInFlight(entries) {
  let most = 0;
  for (const e of entries) {
    const n = entries.filter((o) => o.start <= e.start && o.end - 1 > e.start).length;
    most = Math.max(most, n);
  }
  return most;
}

before(async () => {
  assert.ok(fs.existsSync(path.join(DIST, 'sw.js')), `build the page first (npm run build in web/): ${DIST}/sw.js is missing`);
  root = tempFolder('velloscape-sw-files-');
  data = crypto.randomBytes(SIZE);
  fs.writeFileSync(path.join(root, 'video.bin'), data);
  nginx = await startNginx(root);
  web = await startStaticServer();
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.goto(`${web.origin}/harness.html`);
  // The worker claims the open page on activation: no reload needed.
  const controlled = await page.evaluate(registerWorker);
  assert.equal(controlled, true);
});

after(async () => {
  await browser?.close();
  await web?.close();
  await nginx?.stop();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

describe('ranged answers', () => {
  for (const c of RANGE_CASES) {
    test(`${c.range ?? 'no Range header'} gives bytes ${c.start}-${c.end}`, async () => {
      const res = await viaWorker(nginx.url(`/video.bin?case=${c.name}`), c.range);
      assert.equal(res.status, 206);
      assert.equal(res.headers['content-type'], 'video/mp4');
      assert.equal(res.headers['accept-ranges'], 'bytes');
      assert.equal(res.headers['content-range'], `bytes ${c.start}-${c.end}/${SIZE}`);
      assert.equal(res.headers['content-length'], String(c.end - c.start + 1));
      assert.equal(res.headers['access-control-allow-origin'], '*');
      assert.equal(res.bodyError, undefined);
      assert.equal(res.length, c.end - c.start + 1);
      assert.equal(res.sha256, sha(data.subarray(c.start, c.end + 1)));

      // One probe, then the range cut into whole chunks (the last may be short).
      assert.deepEqual(sortRanges(requestsOf(c.name).map((e) => e.range)), expectedRequests(c.start, c.end));
    });
  }

  test('the 600000-byte range is exactly three chunk requests', () => {
    const chunks = requestsOf('three-chunks').filter((e) => e.range !== 'bytes=0-0').map((e) => e.range).sort();
    assert.deepEqual(chunks, ['bytes=0-262143', 'bytes=262144-524287', 'bytes=524288-599999']);
  });

  test('a start past the end answers an empty 206 at once', async () => {
    const res = await viaWorker(nginx.url('/video.bin?case=start-past-end'), `bytes=${SIZE}-`);
    assert.equal(res.status, 206);
    assert.equal(res.length, 0);
    assert.equal(res.headers['content-range'], `bytes */${SIZE}`);
    assert.equal(requestsOf('start-past-end').length, 1); // the probe only
  });
});

describe('streaming', () => {
  test('at most six chunk fetches are in flight, and the bytes arrive in order', async (t) => {
    const res = await viaWorker(nginx.tlsUrl('/slow/video.bin?case=slow'), null);
    assert.equal(res.status, 206);
    assert.equal(res.sha256, sha(data));
    const chunks = requestsOf('slow').filter((e) => e.range !== 'bytes=0-0');
    assert.equal(chunks.length, Math.ceil(SIZE / CHUNK));
    const most = mostInFlight(chunks);
    assert.ok(most <= 6, `${most} chunk fetches overlapped`);
    assert.ok(most >= 3, `chunks were fetched one by one (${most} at most)`);
    t.diagnostic(`most chunk fetches in flight: ${most}`);
  });

  test('a probe answered 404 passes the request through unchanged', async () => {
    const res = await viaWorker(nginx.url('/missing.bin?case=missing'), 'bytes=0-');
    assert.equal(res.status, 404);
    assert.equal(res.headers['x-answered-by'], 'page-origin');
    assert.deepEqual(requestsOf('missing').map((e) => e.status), [404]);
  });

  test('a probe that cannot be made passes the request through', async () => {
    const res = await viaWorker('http://127.0.0.1:9/nothing.bin', null);
    assert.equal(res.status, 404);
    assert.equal(res.headers['x-answered-by'], 'page-origin');
  });

  test('a chunk answered 403 fails the stream and starts no further chunk', async () => {
    const res = await viaWorker(nginx.url('/no-chunks/video.bin?case=forbidden'), null);
    assert.equal(res.status, 206);
    assert.match(res.bodyError ?? '', /TypeError/);
    const chunks = requestsOf('forbidden').filter((e) => e.range !== 'bytes=0-0');
    assert.ok(chunks.length >= 1 && chunks.length <= 6, `${chunks.length} chunk requests`);
    assert.ok(chunks.every((e) => e.status === 403));
  });
});
