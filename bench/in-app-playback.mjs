// In-app playback: the real app plays a 60 s H.264/AAC MP4 from a loopback nginx
// through its proxy for 30 s, once with "limitBps=204800" (the page's rate limit
// of 200 KiB/s) and once without, and prints how many bytes left the upstream
// for each byte the player took.
//
//   node bench/in-app-playback.mjs --binary build/velloscape --video /tmp/bench-data/test.mp4
//
// Run under a display (scripts/bench.sh uses xvfb-run). Upstream bytes are the
// nginx access log's body bytes; the player's bytes are what WebKit's media
// source took in (its "Have N bytes of data" debug lines), which leaves out
// whatever the web view fetched and threw away before the player saw it.
import { mkdtempSync, readFileSync, rmSync, symlinkSync, existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { App } from '../tests/e2e/lib/app.mjs';
import { startNginx } from '../tests/e2e/lib/nginx.mjs';

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: 'build/velloscape' },
    video: { type: 'string', default: '/tmp/bench-data/test.mp4' },
    seconds: { type: 'string', default: '30' },
  },
});
const seconds = Number(options.seconds);
if (!existsSync(options.video)) throw new Error(`no video at ${options.video} (bench/gen-data.sh makes it)`);

// The access log's lines in nginx's combined format: "... "GET /x HTTP/1.1" 206 524288 ...".
function upstreamBytes(logText) {
  let bytes = 0;
  let requests = 0;
  for (const line of logText.split('\n')) {
    const match = /" (\d{3}) (\d+) "/.exec(line);
    if (!match) continue;
    requests += 1;
    bytes += Number(match[2]);
  }
  return { bytes, requests };
}

function playerBytes(gstText) {
  let bytes = 0;
  let requests = 0;
  for (const line of gstText.split('\n')) {
    const have = /Have (\d+) bytes of data/.exec(line);
    if (have) bytes += Number(have[1]);
    if (/Posting task to request R\d+/.test(line)) requests += 1;
  }
  return { bytes, requests };
}

async function measure(nginx, limitKiB) {
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'velloscape-bench-play-'));
  const gstLog = path.join(scratch, 'gst.log');
  const accessLog = path.join(nginx.files, '..', 'access.log');
  const logBefore = existsSync(accessLog) ? readFileSync(accessLog, 'utf8').length : 0;
  const app = await App.start({
    binaryPath: path.resolve(options.binary),
    env: { GST_DEBUG: 'webkitwebsrc:6', GST_DEBUG_FILE: gstLog, GST_DEBUG_NO_COLOR: '1' },
  });
  let stopped = false;
  try {
    await app.click('#demo-login');
    await app.waitFor(() => app.execute('return !!document.getElementById("profile-name")'));
    await app.click('#nav-play');
    await app.waitFor(() => app.execute('return !!document.getElementById("video-url")'));
    if (limitKiB) await app.type('#rate-limit', limitKiB);
    await app.type('#video-url', nginx.url('film.mp4'));
    await app.click('#play-button');
    await sleep(seconds * 1000);
    const state = await app.execute(`const v = document.getElementById('player-video');
      const b = v.buffered; return { time: v.currentTime, buffered: b.length ? b.end(b.length - 1) : 0 };`);
    await app.stop();
    stopped = true;
    await sleep(1500);  // nginx logs a request when it ends
    const upstream = upstreamBytes(readFileSync(accessLog, 'utf8').slice(logBefore));
    const player = playerBytes(readFileSync(gstLog, 'utf8'));
    return { upstream, player, state };
  } finally {
    if (!stopped) await app.stop().catch(() => {});
    rmSync(scratch, { recursive: true, force: true });
  }
}

const nginx = await startNginx();
try {
  symlinkSync(path.resolve(options.video), path.join(nginx.files, 'film.mp4'));
  const rows = [];
  for (const [label, limit] of [['limitBps=204800', '200'], ['no limit', '']]) {
    const result = await measure(nginx, limit);
    rows.push({ label, ...result });
    console.error(`in-app playback (${label}): ${JSON.stringify(result)}`);
  }
  console.log(`\nIn-app playback, ${seconds} s of ${path.basename(options.video)} (${os.cpus().length} cores)`);
  console.log('| run | upstream bytes (requests) | player bytes (web view requests) | played / buffered s | upstream / player |');
  console.log('| --- | --- | --- | --- | --- |');
  for (const row of rows) {
    const ratio = row.player.bytes ? (row.upstream.bytes / row.player.bytes).toFixed(2) : 'n/a';
    console.log(`| ${row.label} | ${row.upstream.bytes} (${row.upstream.requests}) | ${row.player.bytes} (${row.player.requests}) | ` +
      `${row.state.time.toFixed(1)} / ${row.state.buffered.toFixed(1)} | **${ratio}** |`);
  }
} finally {
  nginx.stop();
}
