import { test } from 'node:test';
import assert from 'node:assert/strict';
import { describeProbe } from '../src/lib/playbackFailure.js';
import { checkAuthServerUrl } from '../src/lib/signIn.js';
import { createStatusSampler, HISTORY } from '../src/lib/statusStore.js';
import { chartPoints, niceRateCeiling } from '../src/lib/format.js';

test('a failed playback is explained by what the proxy answers for its first byte', () => {
  const cases = [
    [{ status: 401, body: 'Unauthorized video proxy request' }, 'You are not signed in: the proxy serves only signed-in sessions.', true],
    [{ status: 500, body: 'error sending request for url (http://h:1/v.mp4)' }, 'The proxy could not fetch the video: error sending request for url (http://h:1/v.mp4)'],
    [{ status: 500, body: 'No length' }, 'The proxy could not fetch the video: No length'],
    [{ status: 502, body: 'Upstream answered 404 Not Found' }, 'The video server answered 404 Not Found.'],
    [{ status: 502, body: 'Upstream answered 503 Service Unavailable' }, 'The video server answered 503 Service Unavailable.'],
    [{ status: 400, body: 'Failed to deserialize query string: missing field `url`' }, 'The proxy refused the address: Failed to deserialize query string: missing field `url`'],
    [{ status: 206, broken: true }, /^The video server stopped sending the video/],
    [{ status: 206, body: '' }, 'The video arrived but could not be played: the video format or its address is not supported.'],
    [{ status: 418, body: 'teapot' }, 'The proxy answered 418: teapot.'],
    [{ error: 'Failed to fetch' }, 'The video proxy did not answer: Failed to fetch'],
  ];
  for (const [probe, text, signIn] of cases) {
    const said = describeProbe(probe, 'the video format or its address is not supported');
    if (text instanceof RegExp) assert.match(said.text, text);
    else assert.equal(said.text, text);
    assert.equal(!!said.signIn, !!signIn, JSON.stringify(probe));
  }
});

test('sign-in takes only http and https addresses, and says why not in plain words', () => {
  assert.deepEqual(checkAuthServerUrl(' https://auth.example.net/verify '), { url: 'https://auth.example.net/verify' });
  assert.deepEqual(checkAuthServerUrl('http://user:pw@10.0.0.1:8080/v'), { url: 'http://user:pw@10.0.0.1:8080/v' });
  for (const bad of ['', '   ', null, 'auth.example.net', 'ftp://auth.example.net/', 'javascript:alert(1)', 'demo', 'file:///etc/passwd']) {
    const checked = checkAuthServerUrl(bad);
    assert.ok(checked.error, JSON.stringify(bad));
    assert.doesNotMatch(checked.error, /builder error/);
  }
});

test('the status sampler keeps two minutes of rates and goes on whoever is watching', async () => {
  let clock = 0;
  let total = 0;
  const sampler = createStatusSampler({
    readCpu: async () => 12.5,
    readBytes: async () => total,
    now: () => clock,
  });
  let notified = 0;
  const unsubscribe = sampler.subscribe(() => { notified += 1; });
  for (let i = 0; i < HISTORY + 10; i += 1) {
    await sampler.poll();
    clock += 2000;
    total += 2 * 1048576;
  }
  unsubscribe();
  await sampler.poll();
  const { rates, cpu, bytes } = sampler.snapshot();
  assert.equal(rates.length, HISTORY);
  assert.ok(rates.every((r) => Math.abs(r - 1048576) < 1), JSON.stringify(rates.slice(0, 3)));
  assert.equal(cpu, 12.5);
  assert.equal(bytes, total);
  assert.equal(notified, HISTORY + 10);

  const failing = createStatusSampler({ readCpu: async () => { throw 'no cpu'; }, readBytes: async () => 5, now: () => 0 });
  await failing.poll();
  assert.deepEqual(failing.snapshot().errors, { cpu: 'no cpu' });
});

test('the chart scale tops at a round rate and clips nothing below it', () => {
  assert.equal(niceRateCeiling(0), 1024);
  assert.equal(niceRateCeiling(900), 1024);
  assert.equal(niceRateCeiling(1500), 2048);
  assert.equal(niceRateCeiling(3.2 * 1048576), 5 * 1048576);
  assert.equal(niceRateCeiling(600 * 1024), 1048576);
  assert.equal(chartPoints([0, 5], 100, 50, 3, 10), '50.0,50.0 100.0,25.0');
});
