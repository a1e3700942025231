// The same worker in WebKitGTK (the engine of the app's window on Linux), driven through
// WebKitWebDriver: the Range table with bytes compared, pass-through, a failing chunk, and
// a video element playing through the worker.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { DIST, launchWebKit, startNginx, startStaticServer, tempFolder } from './harness.js';
import { SIZE, RANGE_CASES, fetchViaWorker, registerWorker } from './cases.js';

let data;
let root;
let nginx;
let web;
let browser;

const sha = (buf) => crypto.createHash('sha256').update(buf).digest('hex');

before(async () => {
  assert.ok(fs.existsSync(path.join(DIST, 'sw.js')), `build the page first (npm run build in web/): ${DIST}/sw.js is missing`);
  root = tempFolder('velloscape-sw-files-');
  data = crypto.randomBytes(SIZE);
  fs.writeFileSync(path.join(root, 'video.bin'), data);
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc=size=320x180:rate=25', '-t', '6', '-c:v', 'libx264',
    '-pix_fmt', 'yuv420p', '-g', '25', '-movflags', '+faststart', path.join(root, 'clip.mp4')]);
  nginx = await startNginx(root);
  web = await startStaticServer();
  browser = await launchWebKit();
  await browser.goto(`${web.origin}/harness.html`);
  assert.equal(await browser.run(registerWorker), true);
});

after(async () => {
  await browser?.close();
  await web?.close();
  await nginx?.stop();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

test('ranged answers carry the right headers and bytes', async () => {
  for (const c of RANGE_CASES) {
    const res = await browser.run(fetchViaWorker, { target: nginx.url(`/video.bin?case=wk-${c.name}`), range: c.range });
    const label = c.range ?? 'no Range';
    assert.equal(res.status, 206, label);
    assert.equal(res.headers['content-range'], `bytes ${c.start}-${c.end}/${SIZE}`, label);
    assert.equal(res.length, c.end - c.start + 1, label);
    assert.equal(res.sha256, sha(data.subarray(c.start, c.end + 1)), label);
  }
});

test('pass-through, a start past the end and a failing chunk', async () => {
  const missing = await browser.run(fetchViaWorker, { target: nginx.url('/missing.bin'), range: null });
  assert.equal(missing.status, 404);
  assert.equal(missing.headers['x-answered-by'], 'page-origin');

  const empty = await browser.run(fetchViaWorker, { target: nginx.url('/video.bin?case=wk-past'), range: `bytes=${SIZE}-` });
  assert.deepEqual([empty.status, empty.length], [206, 0]);

  const failed = await browser.run(fetchViaWorker, { target: nginx.url('/no-chunks/video.bin?case=wk-403'), range: null });
  assert.equal(failed.status, 206);
  assert.match(failed.bodyError ?? '', /TypeError/);
});

test('a video element plays through the worker', async () => {
  const state = await browser.run(async (target) => {
    const v = document.createElement('video');
    v.muted = true;
    document.body.append(v);
    v.src = `/_videoproxy?url=${encodeURIComponent(target)}`;
    await v.play();
    const until = Date.now() + 15000;
    while (v.currentTime < 1 && !v.error && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
    return { time: v.currentTime, error: v.error && v.error.code };
  }, nginx.url('/clip.mp4'));
  assert.equal(state.error, null);
  assert.ok(state.time >= 1, `playback stalled at ${state.time}`);
});
