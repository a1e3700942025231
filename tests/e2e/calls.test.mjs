// Page calls the channel cannot carry as they are, or that are huge: every one
// settles once, with a text, and the app goes on answering.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { App } from './lib/app.mjs';

let app;
before(async () => { app = await App.start(); });
after(async () => app?.stop());

// Runs `call` (a script expression giving the promise) in the page: how it
// settled, with the type of what it settled with.
function settle(call) {
  return app.executeAsync(`const done = arguments[0];
    let promise;
    try {
      promise = ${call};
    } catch (error) {
      done({ threw: String(error) });
      return;
    }
    const limit = setTimeout(() => done({ pending: true }), 20000);
    promise.then(
      (value) => { clearTimeout(limit); done({ value: value === undefined ? null : value }); },
      (error) => { clearTimeout(limit); done({ error: typeof error === 'string' ? error : { notAString: String(error) } }); });`);
}

const invoke = (command, args) => `window.__VELLOSCAPE_INTERNALS__.invoke(${command}, ${args})`;

test('arguments JSON or the channel cannot carry are refused with a text', async () => {
  const cases = [
    ['a BigInt', invoke("'get_proxy_port'", '{ n: 1n }'), /BigInt/],
    ['a cycle', invoke("'get_proxy_port'", '(() => { const a = {}; a.self = a; return a; })()'), /cyclic|circular/i],
    ['a throwing getter', invoke("'get_proxy_port'", "{ get url() { throw new Error('no value here'); } }"), /no value here/],
    ['a function', invoke("'login_via_netbird'", '{ authServerUrl: () => 1 }'), /DataCloneError/],
    ['a symbol name', invoke("Symbol('get_proxy_port')", '{}'), /DataCloneError/],
  ];
  for (const [name, call, text] of cases) {
    const outcome = await settle(call);
    assert.equal(typeof outcome.error, 'string', `${name}: ${JSON.stringify(outcome)}`);
    assert.match(outcome.error, text, name);
  }
});

test('lone surrogates become U+FFFD: the name is not found, the argument is read', async () => {
  assert.deepEqual(await settle(invoke("'get_proxy_port\\ud800'", '{}')),
    { error: 'Command get_proxy_port\ufffd not found' });
  assert.deepEqual(await settle(invoke("'\\udc00'", '{}')), { error: 'Command \ufffd not found' });
  assert.deepEqual(await settle(invoke("'invalidate_token'", "{ token: 'a\\ud800b' }")), { value: null });
  assert.deepEqual(await settle(invoke("'open_browser_url'", "{ url: 5, '\\ud800': 1 }")),
    { error: 'invalid args `url` for command `open_browser_url`: invalid type: integer `5`, expected a string' });
});

test('a URL longer than the HTTP client takes fails that call alone', async () => {
  const outcome = await settle(invoke("'login_via_netbird'", "{ authServerUrl: 'http://127.0.0.1:9/' + 'a'.repeat(8000001) }"));
  assert.equal(typeof outcome.error, 'string', JSON.stringify(outcome).slice(0, 200));
  assert.ok(outcome.error.startsWith('Authentication server offline: builder error for url (http://127.0.0.1:9/aaaa'),
    outcome.error.slice(0, 100));
  const { value: port } = await app.invoke('get_proxy_port');
  assert.ok(Number.isInteger(port) && port > 0);
});
