// The shell's own commands against a page that pushes them to their extremes:
// the window keeps answering, memory stays bounded, and every refusal says why.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { App, binary } from './lib/app.mjs';

async function value(app, command, args = {}) {
  const answer = await app.invoke(command, args);
  assert.ok(!('error' in answer), `${command}: ${answer.error}`);
  return answer.value;
}

async function errorOf(app, command, args = {}) {
  const answer = await app.invoke(command, args);
  assert.ok('error' in answer, `${command} answered ${JSON.stringify(answer).slice(0, 200)}`);
  return answer.error;
}

test('paths: a long text is refused before any work, and resolve_directory stays below its folder', async () => {
  const app = await App.start();
  try {
    const home = app.environment.env.HOME;
    // Ten megabytes of path are refused at once, and the error does not quote them back.
    const huge = await app.executeAsync(`
      const done = arguments[0];
      const path = 'a/'.repeat(5 * 1024 * 1024);
      window.__VELLOSCAPE_INTERNALS__.invoke('plugin:path|normalize', { path }).then(
        (value) => done({ value: String(value).length }), (error) => done({ error }));`);
    assert.equal(huge.error, 'invalid args `path` for command `plugin:path|normalize`: a path of 10485760 bytes '
      + 'is longer than the 32768 bytes allowed');
    assert.match(await errorOf(app, 'plugin:path|join', { paths: Array(40000).fill('') }),
      /^invalid args `paths` for command `plugin:path\|join`: the paths take 39999 bytes joined/);

    assert.equal(await value(app, 'plugin:path|resolve_directory', { directory: 'home', path: 'a/../b' }), `${home}/b`);
    for (const below of ['..', '../x', 'a/../../etc/passwd', '/../..']) {
      assert.equal(await errorOf(app, 'plugin:path|resolve_directory', { directory: 'home', path: below }),
        `the path \`${below}\` climbs out of the home folder; it must stay below it`, below);
    }
  } finally {
    await app.stop();
  }
});

// The resident memory of the app and its web processes, in MiB.
function residentMiB(app) {
  let total = 0;
  for (const pid of app.descendants()) {
    try {
      const match = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
      if (match) total += Number(match[1]);
    } catch {
      // ended meanwhile
    }
  }
  return total / 1024;
}

test('events: one emit reaches each of 1500 listeners once, with one payload, and memory stays put', async () => {
  const app = await App.start();
  try {
    const listeners = 1500;
    await app.executeAsync(`
      const [count, done] = arguments;
      const heard = window.__heard = { count: 0, payloads: new Set(), ids: new Set() };
      const listen = window.__VELLOSCAPE_INTERNALS__.listen;
      Promise.all(Array.from({ length: count }, () => listen('flood', (e) => {
        heard.count++;
        heard.payloads.add(e.payload);
        heard.ids.add(e.id);
      }))).then(() => done());`, [listeners]);
    const heard = () => app.execute('return { count: window.__heard.count, payloads: window.__heard.payloads.size, ids: window.__heard.ids.size }');

    const before = residentMiB(app);
    // A megabyte of payload, emitted by the page itself.
    assert.equal((await app.executeAsync(`
      const done = arguments[0];
      window.__VELLOSCAPE_INTERNALS__.invoke('plugin:event|emit', { event: 'flood', payload: { text: 'x'.repeat(1 << 20) } })
        .then((value) => done({ value }), (error) => done({ error }));`)).value, null);
    await app.waitFor(async () => (await heard()).count >= listeners, { timeout: 60000 });
    // Every listener once, all with the same payload: one delivery, one copy.
    assert.deepEqual(await heard(), { count: listeners, payloads: 1, ids: listeners });
    const grown = residentMiB(app) - before;
    assert.ok(grown < 150, `the app grew by ${grown.toFixed(0)} MiB for one emit of 1 MiB`);

    // The same handler listening twice is one listener.
    const id = await app.execute('return [...window.__heard.ids][0]');
    assert.equal(await value(app, 'plugin:event|listen', { event: 'flood', handler: id }), id);
    await app.execute('window.__heard.count = 0');
    await value(app, 'plugin:event|emit', { event: 'flood', payload: 2 });
    await app.waitFor(async () => (await heard()).count >= listeners);
    await value(app, 'plugin:event|emit', { event: 'flood', payload: 3 });
    await app.waitFor(async () => (await heard()).count >= 2 * listeners);
    assert.equal((await heard()).count, 2 * listeners);
  } finally {
    await app.stop();
  }
});

test('events: the listener table is bounded, with a clear error past it', async () => {
  const app = await App.start();
  try {
    // Fills the table by raw registrations until it refuses one.
    const result = await app.executeAsync(`
      const done = arguments[0];
      const invoke = window.__VELLOSCAPE_INTERNALS__.invoke;
      (async () => {
        let added = 0;
        for (let batch = 0; batch < 30; batch++) {
          const answers = await Promise.allSettled(Array.from({ length: 500 }, (_, i) =>
            invoke('plugin:event|listen', { event: 'cap', handler: 100000 + batch * 500 + i })));
          added += answers.filter((a) => a.status === 'fulfilled').length;
          const refused = answers.find((a) => a.status === 'rejected');
          if (refused) return done({ added, error: refused.reason });
        }
        done({ added });
      })();`);
    assert.equal(result.error, 'cannot listen to `cap`: the page already has 10000 event listeners, the most it may '
      + 'have; remove listeners it no longer needs first');
    assert.ok(result.added > 9900 && result.added <= 10000, `added ${result.added}`);
    // A listener removed makes room for another; the page's own listening works again.
    assert.equal(await value(app, 'plugin:event|unlisten', { event: 'cap', eventId: 100000 }), null);
    assert.equal(await value(app, 'plugin:event|listen', { event: 'other', handler: 7 }), 7);
    assert.match(await errorOf(app, 'plugin:event|listen', { event: 'other', handler: 8 }), /^cannot listen to `other`/);
  } finally {
    await app.stop();
  }
});

// A picture librsvg takes a minute or so to draw: blurs of a large canvas, one inside the other.
const slowSvg = [...Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="3000" height="3000">'
  + '<filter id="f"><feGaussianBlur stdDeviation="900"/></filter>'
  + '<g filter="url(#f)">'.repeat(12) + '<rect width="3000" height="3000" fill="red"/>' + '</g>'.repeat(12) + '</svg>')];
const plainSvg = (width, height) => [...Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="${width}" `
  + `height="${height}"><rect width="${width}" height="${height}" fill="#00ff00"/></svg>`)];

// Starts a decode in the page without waiting for it; its answer lands in window.__decoded[name].
function startDecode(app, name, bytes) {
  return app.execute(`
    const [name, bytes] = arguments;
    window.__decoded = window.__decoded || {};
    window.__VELLOSCAPE_INTERNALS__.invoke('plugin:image|from_bytes', { bytes }).then(
      (value) => { window.__decoded[name] = { value }; }, (error) => { window.__decoded[name] = { error }; });`,
  [name, bytes]);
}
const decoded = (app, name) => app.execute('return (window.__decoded || {})[arguments[0]] || null', [name]);

// The app's own process (its decoders are the same program, started with the decoder's flag).
function processesOf(app) {
  return app.descendants().map((pid) => {
    try {
      return { pid, exe: readlinkSync(`/proc/${pid}/exe`), command: readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0') };
    } catch {
      return null;
    }
  }).filter((p) => p && p.exe === binary);
}

test('images: a hostile picture is stopped at the time limit while the window answers; a NUL in a path is refused', async () => {
  const app = await App.start({ env: { VELLOSCAPE_IMAGE_DECODE_MS: '3000' } });
  try {
    await startDecode(app, 'slow', slowSvg);
    // The window answers meanwhile: the calls after it reach the same main thread.
    assert.equal(await value(app, 'plugin:app|name'), 'Velloscape');
    assert.equal(await value(app, 'plugin:path|join', { paths: ['a', 'b'] }), 'a/b');
    assert.equal(await decoded(app, 'slow'), null, 'the hostile picture answered before the others');
    assert.ok(processesOf(app).some((p) => p.command[1] === '--velloscape-decode-image'), 'no decoder child runs');
    await app.waitFor(() => decoded(app, 'slow'), { timeout: 60000 });
    assert.deepEqual(await decoded(app, 'slow'), { error: 'failed to decode image: it took longer than the 3000 ms '
      + 'a picture may take, and the decoder was stopped' });
    // Its decoder is gone, and the next picture decodes.
    await app.waitFor(() => !processesOf(app).some((p) => p.command[1] === '--velloscape-decode-image'));
    assert.deepEqual(await value(app, 'plugin:image|from_bytes', { bytes: plainSvg(2, 2) }), { rid: 1, width: 2, height: 2 });

    // The system reads a path up to a NUL: what follows would name another file than the one opened.
    const png = `${app.environment.root}/picture.png`;
    writeFileSync(png, Buffer.from(await app.executeAsync(`
      const done = arguments[0];
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 1;
      canvas.toBlob((blob) => blob.arrayBuffer().then((b) => done([...new Uint8Array(b)])), 'image/png');`)));
    assert.deepEqual((await value(app, 'plugin:image|from_path', { path: png })).width, 1);
    assert.equal(await errorOf(app, 'plugin:image|from_path', { path: `${png}\0.svg` }),
      `failed to read image file ${png}\0.svg: the path holds a NUL byte`);
  } finally {
    await app.stop();
  }
});

test('images: the pixels of live images have a budget, freed as images close', async () => {
  const app = await App.start();
  try {
    // 36 MB of pixels each: fourteen fit in the 512 MiB, the fifteenth does not.
    const made = [];
    for (let i = 0; i < 14; i++) made.push((await value(app, 'plugin:image|from_bytes', { bytes: plainSvg(3000, 3000) })).rid);
    assert.equal(await errorOf(app, 'plugin:image|from_bytes', { bytes: plainSvg(3000, 3000) }),
      'an image of 36000000 bytes does not fit: the live images take 504000000 of the 536870912 bytes images may '
      + 'take; close images no longer needed first');
    assert.equal(await value(app, 'plugin:resources|close', { rid: made[0] }), null);
    assert.equal((await value(app, 'plugin:image|from_bytes', { bytes: plainSvg(3000, 3000) })).width, 3000);
  } finally {
    await app.stop();
  }
});

test('images: the app ends on SIGTERM while a hostile picture decodes, and its decoder with it', async () => {
  const app = await App.start();
  try {
    await startDecode(app, 'slow', slowSvg);
    assert.equal(await value(app, 'plugin:app|name'), 'Velloscape');
    const processes = processesOf(app);
    const main = processes.find((p) => p.command[1] !== '--velloscape-decode-image');
    const decoder = processes.find((p) => p.command[1] === '--velloscape-decode-image');
    assert.ok(decoder, 'no decoder child runs');
    process.kill(main.pid, 'SIGTERM');
    // Gone, or a zombie for whoever reaps it.
    const state = (pid) => {
      try {
        return readFileSync(`/proc/${pid}/stat`, 'utf8');
      } catch {
        return 'gone';
      }
    };
    const alive = (pid) => { const s = state(pid); return s !== 'gone' && !/^\d+ \(.*\) Z/.test(s); };
    try {
      await app.waitFor(() => !alive(main.pid) && !alive(decoder.pid), { timeout: 60000 });
    } catch {
      assert.fail(`still there: app ${state(main.pid)}; decoder ${state(decoder.pid)}`);
    }
  } finally {
    await app.stop();
  }
});
