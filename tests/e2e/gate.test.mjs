// Login from the page: the demo answers without network traffic, and a token
// can be withdrawn.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { App } from './lib/app.mjs';

let app;
before(async () => { app = await App.start(); });
after(async () => app?.stop());

test('a demo login answers the demo object, twice the same', async () => {
  const first = await app.invoke('login_via_netbird', { authServerUrl: 'demo' });
  assert.ok(first.value, JSON.stringify(first));
  assert.deepEqual(Object.keys(first.value), ['profile', 'token']);
  assert.equal(first.value.token.length, 14);
  assert.equal(first.value.profile.name, 'Demo User');
  assert.equal(first.value.profile.ip, '127.0.0.1');
  assert.equal(typeof first.value.profile.email, 'string');
  assert.deepEqual(await app.invoke('login_via_netbird', { authServerUrl: 'demo' }), first);
  assert.deepEqual(await app.invoke('invalidate_token', { token: first.value.token }), { value: null });
  assert.deepEqual(await app.invoke('invalidate_token', { token: first.value.token }), { value: null });
});

test('a word that is not exactly "demo" is taken as a URL', async () => {
  for (const word of ['Demo', ' demo', 'demo ']) {
    const answer = await app.invoke('login_via_netbird', { authServerUrl: word });
    // Not a URL at all: the request cannot be built.
    assert.deepEqual(answer, { error: 'Authentication server offline: builder error' }, JSON.stringify(word));
  }
});
