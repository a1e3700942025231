// The app as a process among others: a standard output that nobody reads never
// holds it up, it starts without standard descriptors, and the programs and
// web processes it starts hold none of its descriptors.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { randomBytes } from 'node:crypto';
import { App, binary, privateEnvironment, standIn } from './lib/app.mjs';
import { startNginx } from './lib/nginx.mjs';

let nginx;
before(async () => {
  nginx = await startNginx();
  writeFileSync(path.join(nginx.files, 'blob.bin'), randomBytes(1 << 20));
});
after(() => nginx?.stop());

// One GET to the proxy: its status and the length of its whole body.
function get(port, target, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.get({ host: '127.0.0.1', port, path: target, headers, agent: false }, (response) => {
      let bytes = 0;
      response.on('data', (chunk) => { bytes += chunk.length; });
      response.on('end', () => resolve({ status: response.statusCode, bytes }));
      response.on('error', reject);
    });
    request.setTimeout(30000, () => request.destroy(new Error(`no answer within 30 s for ${target.slice(0, 60)}`)));
    request.on('error', reject);
  });
}

test('with standard output on a pipe nobody reads, 100 streams and a plain request are answered and the window answers', async () => {
  const environment = privateEnvironment();
  // The driver starts this wrapper: the app's standard output is a pipe whose
  // reader never reads, as under a supervisor that reads late.
  const wrapper = path.join(environment.root, 'wrapper.sh');
  writeFileSync(wrapper, `#!/bin/sh\n'${binary}' "$@" 2>/dev/null | sleep 100000\n`);
  chmodSync(wrapper, 0o755);
  const app = await App.start({ environment, binaryPath: wrapper });
  try {
    const { value: login } = await app.invoke('login_via_netbird', { authServerUrl: 'demo' });
    const { value: port } = await app.invoke('get_proxy_port');
    // Each request prints its URL on a diagnostic line; long URLs fill the pipe
    // (64 KiB) many times over.
    const target = (i) => `/_videoproxy?token=${encodeURIComponent(login.token)}&url=${
      encodeURIComponent(nginx.url(`blob.bin?n=${i}&pad=${'p'.repeat(4000)}`))}`;
    for (let round = 0; round < 3; round++) {
      const answers = await Promise.all(Array.from({ length: 100 }, (_, i) =>
        get(port, target(round * 100 + i), { range: 'bytes=0-65535' })));
      for (const answer of answers) assert.deepEqual(answer, { status: 206, bytes: 65536 });
    }
    const plain = await get(port, '/_videoproxy');
    assert.deepEqual(plain, { status: 400, bytes: 'Failed to deserialize query string: missing field `url`'.length });
    const { value: stats } = await app.invoke('get_proxy_stats');
    assert.ok(stats >= 300 * 65536, String(stats));
    assert.equal(await app.execute('return document.title'), 'Velloscape Web');
  } finally {
    await app.stop();
  }
});

// Where each open descriptor of a process leads ("socket:[123]", a path, ...).
function descriptors(pid) {
  const found = new Map();
  let entries = [];
  try {
    entries = readdirSync(`/proc/${pid}/fd`);
  } catch {
    return found;  // the process has ended
  }
  for (const fd of entries) {
    try {
      found.set(Number(fd), readlinkSync(`/proc/${pid}/fd/${fd}`));
    } catch {
      // closed meanwhile
    }
  }
  return found;
}

const comm = (pid) => { try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return ''; } };

test('started programs and web processes hold none of the app\'s descriptors', async () => {
  const environment = privateEnvironment();
  const record = path.join(environment.root, 'xdg-open-descriptors');
  // The link handler's stand-in lists what it holds (its own script aside).
  // (A lasting redirection: a passing one would keep a copy of the old output.)
  standIn(environment, 'xdg-open', `exec > '${record}.tmp'\nls -l /proc/$$/fd\nmv '${record}.tmp' '${record}'\n`);
  const app = await App.start({ environment });
  try {
    const { value: login } = await app.invoke('login_via_netbird', { authServerUrl: 'demo' });
    const { value: port } = await app.invoke('get_proxy_port');
    // A proxied answer held open: an accepted connection and a client connection exist.
    const pending = get(port, `/_videoproxy?token=${login.token}&url=${encodeURIComponent(nginx.url('blob.bin'))}`,
      { range: 'bytes=0-1023' });
    assert.deepEqual(await pending, { status: 206, bytes: 1024 });
    assert.deepEqual(await app.invoke('open_browser_url', { url: 'https://example.com/' }), { value: null });
    await app.waitFor(() => existsSync(record));

    const own = [...app.descendants()].find((pid) => comm(pid) === 'velloscape');
    assert.ok(own, 'the app process');
    const mine = descriptors(own);
    const logFile = path.join(environment.folders.data, 'com.quelbrod.velloscape', 'logs', 'Velloscape.log');
    assert.ok([...mine.values()].includes(logFile), 'the app holds its log file');
    // What only the app opens: its log, its instance lock, its sockets and pipes.
    const private_ = new Set([...mine.values()].filter((target) =>
      target === logFile || target.startsWith(environment.folders.runtime) || /^(socket|pipe):/.test(target)));
    const children = app.descendants(own);
    assert.ok(children.length >= 2, `web processes: ${children.map(comm)}`);
    for (const child of children) {
      for (const [fd, target] of descriptors(child)) {
        if (fd <= 2) continue;  // standard streams are handed on on purpose
        assert.ok(!private_.has(target), `${comm(child)} (${child}) holds the app's ${target} as ${fd}`);
      }
    }
    const listing = readFileSync(record, 'utf8');
    const held = [...listing.matchAll(/ (\d+) -> (.*)$/gm)].map(([, fd, target]) => [Number(fd), target]);
    assert.ok(held.length >= 3, listing);
    const script = path.join(environment.root, 'bin', 'xdg-open');
    for (const [fd, target] of held) {
      if (fd > 2) assert.equal(target, script, `xdg-open holds ${target} as ${fd}:\n${listing}`);
    }
  } finally {
    await app.stop();
  }
});

test('started without standard input, output and error, the app runs and survives a failed log write', async () => {
  const environment = privateEnvironment();
  const wrapper = path.join(environment.root, 'wrapper.sh');
  writeFileSync(wrapper, `#!/bin/sh\nexec 0<&- 1>&- 2>&-\nexec '${binary}' "$@"\n`);
  chmodSync(wrapper, 0o755);
  const app = await App.start({ environment, binaryPath: wrapper });
  try {
    const own = [...app.descendants()].find((pid) => comm(pid) === 'velloscape');
    const mine = descriptors(own);
    for (const fd of [0, 1, 2]) assert.equal(mine.get(fd), '/dev/null', `descriptor ${fd}`);
    // Without its folder the log file cannot be begun anew: the failure is
    // reported on standard error, which must not be anything else's descriptor.
    rmSync(path.join(environment.folders.data, 'com.quelbrod.velloscape', 'logs'), { recursive: true, force: true });
    await app.executeAsync(`const done = arguments[0];
      Promise.all(Array.from({ length: 300 }, (_, i) => fetch('/missing-' + i + '/').then((r) => r.text())))
        .then(() => done(true), (e) => done(String(e)));`);
    assert.deepEqual(await app.invoke('get_proxy_stats'), { value: 0 });
    assert.equal(await app.execute('return document.title'), 'Velloscape Web');
    assert.equal(comm(own), 'velloscape');
  } finally {
    await app.stop();
  }
});
