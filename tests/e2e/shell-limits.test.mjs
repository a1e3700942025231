// The shell's own commands against a page that pushes them to their extremes:
// the window keeps answering, memory stays bounded, and every refusal says why.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { App } from './lib/app.mjs';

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
