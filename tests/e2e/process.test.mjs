// The app as a process among others: a standard output that nobody reads
// never holds it up.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { randomBytes } from 'node:crypto';
import { App, binary, privateEnvironment } from './lib/app.mjs';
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
