// The sign-in form: an address that cannot be a web address is refused in the
// page before any call, and only an address that let the user in is remembered.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { App, freePort } from './lib/app.mjs';

const fieldError = (app) => app.execute('return document.getElementById("auth-server-url-error")?.textContent ?? null');
const nativeError = (app) => app.execute('return document.getElementById("login-error")?.textContent ?? null');

async function signIn(app, address) {
  await app.setValue('#auth-server-url', address);
  await app.click('#login-button');
}

async function reload(app) {
  await app.execute('location.reload()');
  await app.waitFor(() => app.execute('return document.readyState === "complete" && !!document.getElementById("auth-server-url")'));
  await app.waitFor(() => app.execute('return document.getElementById("pellimor-splash") === null'));
}

test('sign-in refuses an empty or non-web address in plain words, before any call', async () => {
  const app = await App.start();
  try {
    for (const [address, expected] of [
      ['', /^Enter the address of your authentication server/],
      ['   ', /^Enter the address of your authentication server/],
      ['ftp://auth.example.net/verify', /over https:\/\/ or http:\/\/, not ftp:/],
      ['auth.example.net', /not a web address/],
    ]) {
      await signIn(app, address);
      const text = await app.waitFor(() => fieldError(app));
      assert.match(text, expected, JSON.stringify(address));
      assert.doesNotMatch(text, /builder error/);
      // The native side never answered: there is no error of its own.
      assert.equal(await nativeError(app), null);
    }
    assert.equal(await app.execute('return document.activeElement?.id'), 'auth-server-url');
    await app.screenshot('connect-refused-address');
  } finally {
    await app.stop();
  }
});

test('an address is remembered only after a successful sign-in', async () => {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(JSON.stringify({ token: 'e2e-session', profile: { name: 'E2E Viewer', email: 'viewer@example.net', ip: '10.0.0.2' } }));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const good = `http://127.0.0.1:${server.address().port}/verify`;
  const offline = `http://127.0.0.1:${await freePort()}/verify`;
  const app = await App.start();
  try {
    await signIn(app, offline);
    const failed = await app.waitFor(() => nativeError(app));
    assert.match(failed, /^Authentication server offline: error sending request/);
    await reload(app);
    assert.equal(await app.execute('return document.getElementById("auth-server-url").value'), '');

    await signIn(app, good);
    await app.waitFor(() => app.execute('return document.getElementById("profile-name")?.textContent === "E2E Viewer"'));
    await app.click('#sign-out');
    await app.waitFor(() => app.execute('return !!document.getElementById("auth-server-url")'));
    await reload(app);
    assert.equal(await app.execute('return document.getElementById("auth-server-url").value'), good);
  } finally {
    await app.stop();
    server.close();
  }
});
