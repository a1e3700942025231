import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildProxyUrl, buildWorkerUrl, checkVideoUrl, fileNameOf, isHlsUrl, parseRateLimit, withoutCredentials } from '../src/lib/proxy.js';
import { chartPoints, formatBytes, formatPercent, formatRate, throughput } from '../src/lib/format.js';
import { firstPlayLink, parseDeepLink } from '../src/lib/deepLink.js';
import { netbirdMissing, summarizeNetbird } from '../src/lib/netbird.js';

test('proxy URL carries the encoded video, token and an optional limit', () => {
  const cases = [
    [[51234, 'https://cdn.example.net/a b.mp4?x=1&y=2', 'tok&en', 0], 'http://127.0.0.1:51234/_videoproxy?url=https%3A%2F%2Fcdn.example.net%2Fa%20b.mp4%3Fx%3D1%26y%3D2&token=tok%26en'],
    [[80, 'http://h/v.mp4', '', undefined], 'http://127.0.0.1:80/_videoproxy?url=http%3A%2F%2Fh%2Fv.mp4&token='],
    [[9000, 'http://h/v.mp4', 'T', 524288], 'http://127.0.0.1:9000/_videoproxy?url=http%3A%2F%2Fh%2Fv.mp4&token=T&limitBps=524288'],
    [[9000, 'http://h/v.mp4', 'T', 1500.7], 'http://127.0.0.1:9000/_videoproxy?url=http%3A%2F%2Fh%2Fv.mp4&token=T&limitBps=1500'],
  ];
  for (const [args, want] of cases) assert.equal(buildProxyUrl(...args), want);
  // The proxy reads its query back with form decoding: the video URL must survive a round trip.
  const back = new URL(buildProxyUrl(1, 'https://x/y+z.mp4?q=a+b', '+', 0));
  assert.equal(back.searchParams.get('url'), 'https://x/y+z.mp4?q=a+b');
  assert.equal(back.searchParams.get('token'), '+');
  for (const port of [0, -1, 70000, 'abc', null]) assert.throws(() => buildProxyUrl(port, 'http://h/', 't', 0));
  assert.equal(buildWorkerUrl('http://127.0.0.1:4000', 'http://h/v.mp4'), 'http://127.0.0.1:4000/_videoproxy?url=http%3A%2F%2Fh%2Fv.mp4');
});

test('video URLs: only http(s) is played; HLS is told by the path', () => {
  assert.deepEqual(checkVideoUrl('  https://h/v.mp4 '), { url: 'https://h/v.mp4' });
  for (const bad of ['', '   ', 'not a url', 'file:///etc/passwd', 'javascript:alert(1)', 'velloscape://play?url=x']) {
    assert.ok(checkVideoUrl(bad).error, bad);
  }
  assert.equal(isHlsUrl('https://h/live/index.M3U8?token=1'), true);
  assert.equal(isHlsUrl('https://h/v.mp4?list=a.m3u8'), false);
});

test('rate limit is KiB/s, empty or 0 meaning none', () => {
  const cases = [['', 0], ['0', 0], [' 512 ', 524288], ['1.5', 1536]];
  for (const [text, bps] of cases) assert.deepEqual(parseRateLimit(text), { limitBps: bps });
  for (const bad of ['-1', 'fast', '1e3', '12 KiB']) assert.ok(parseRateLimit(bad).error, bad);
});

test('remembered and suggested values carry no secrets or folder parts', () => {
  assert.equal(withoutCredentials('https://user:secret@auth.example.net/verify?x=1'), 'https://auth.example.net/verify?x=1');
  assert.equal(withoutCredentials('https://auth.example.net/verify'), 'https://auth.example.net/verify');
  assert.equal(withoutCredentials('not a url'), 'not a url');
  const names = [
    ['https://u.example.net/rel/Velloscape%20Setup%201.2.exe?sig=1', 'Velloscape Setup 1.2.exe'],
    ['https://u.example.net/a/..%2F..%2Fevil.exe', '_.._evil.exe'],
    ['https://u.example.net/%2E%2E', ''],
    ['https://u.example.net/', ''],
    ['https://u.example.net/C%3A%5Cx.msi', 'C__x.msi'],
    ['nonsense', ''],
  ];
  for (const [url, want] of names) assert.equal(fileNameOf(url), want, url);
});

test('byte, rate and percent formatting', () => {
  const bytes = [[0, '0 B'], [1023, '1023 B'], [1024, '1.00 KiB'], [1536000, '1.46 MiB'], [123 * 1024 ** 3, '123 GiB'], [-5, '—'], [NaN, '—']];
  for (const [n, want] of bytes) assert.equal(formatBytes(n), want, String(n));
  assert.equal(formatRate(2048), '2.00 KiB/s');
  const pct = [[null, '—'], [undefined, '—'], [0, '0.0 %'], [12.345, '12.3 %'], [100.4, '100.0 %'], [-0, '0.0 %']];
  for (const [v, want] of pct) assert.equal(formatPercent(v), want, String(v));
});

test('throughput and chart points', () => {
  assert.equal(throughput({ at: 0, bytes: 0 }, { at: 2000, bytes: 4096 }), 2048);
  assert.equal(throughput({ at: 0, bytes: 10 }, { at: 2000, bytes: 5 }), 0);
  assert.equal(throughput({ at: 5, bytes: 0 }, { at: 5, bytes: 50 }), 0);
  assert.equal(throughput(null, { at: 1, bytes: 1 }), 0);
  assert.equal(chartPoints([], 100, 50), '');
  // Newest sample sits on the right edge; the largest touches the top.
  assert.equal(chartPoints([0, 10], 100, 50, 3), '50.0,50.0 100.0,0.0');
  assert.equal(chartPoints([7], 100, 50, 3), '50.0,0.0 100.0,0.0');
});

test('deep links open only velloscape://play with a url', () => {
  const cases = [
    ['velloscape://play?url=https%3A%2F%2Fh%2Fv.mp4', 'https://h/v.mp4'],
    ['velloscape://play/?url=https://h/v.mp4', 'https://h/v.mp4'],
    ['velloscape:play?url=http://h/a.m3u8', 'http://h/a.m3u8'],
    ['VELLOSCAPE://PLAY?url=http://h/x', 'http://h/x'],
    ['velloscape://play', null],
    ['velloscape://play?url=', null],
    ['velloscape://open?url=http://h/x', null],
    ['https://play?url=http://h/x', null],
    ['garbage', null],
    [42, null],
  ];
  for (const [link, url] of cases) assert.equal(parseDeepLink(link)?.url ?? null, url, String(link));
  assert.equal(firstPlayLink(null), null);
  assert.equal(firstPlayLink(['x', 'velloscape://play?url=http://h/1', 'velloscape://play?url=http://h/2']).url, 'http://h/1');
  assert.equal(firstPlayLink('velloscape://play?url=http://h/s').url, 'http://h/s');
});

test('NetBird status summary', () => {
  const doc = {
    management: { connected: true, url: 'https://api.netbird.io:443' },
    signal: { connected: true },
    netbirdIp: '100.90.1.2/16',
    fqdn: 'box.netbird.cloud',
    peers: { total: 3, connected: 2 },
    daemonVersion: '0.30.1',
  };
  const s = summarizeNetbird(doc);
  assert.equal(s.connected, true);
  assert.deepEqual(Object.fromEntries(s.lines), {
    Management: 'Connected', Signal: 'Connected', 'NetBird IP': '100.90.1.2/16', Name: 'box.netbird.cloud', Peers: '2 of 3 connected', Version: '0.30.1',
  });
  const down = summarizeNetbird({ ...doc, management: { connected: false, error: 'context deadline exceeded' } });
  assert.equal(down.connected, false);
  assert.deepEqual(down.lines.find(([k]) => k === 'Management error'), ['Management error', 'context deadline exceeded']);
  assert.equal(summarizeNetbird([1]).connected, false);
  assert.equal(summarizeNetbird({}).lines.length, 1);
});

test('a NetBird tool that is nowhere to be found is a missing client, every other answer an error', () => {
  assert.equal(netbirdMissing('NetBird CLI is not running or unreachable: program not found'), true);
  for (const text of [
    'NetBird CLI is not running or unreachable: Permission denied (os error 13)',
    'NetBird daemon status error: program not found',
    'Failed to parse NetBird output: EOF while parsing a value at line 1 column 0',
    '',
    undefined,
  ]) {
    assert.equal(netbirdMissing(text), false, String(text));
  }
});
