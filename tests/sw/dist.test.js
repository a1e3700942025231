// The native side embeds dist/ under fixed keys: the build must keep exactly these nine files
// and the index page's shape, or the app would serve a page whose scripts are missing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { DIST } from './harness.js';

function keys(dir, prefix = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? keys(path.join(dir, e.name), `${prefix}/${e.name}`) : [`${prefix}/${e.name}`],
  );
}

const read = (key) => fs.readFileSync(path.join(DIST, key));

test('dist holds exactly the nine embedded assets', () => {
  const found = keys(DIST).sort();
  const loader = found.filter((k) => /^\/assets\/[A-Za-z0-9_-]+-runtime-[A-Za-z0-9_-]+\.js$/.test(k));
  assert.equal(loader.length, 1, `one module loader under /assets/: ${found.join(', ')}`);
  assert.deepEqual(
    found,
    [
      '/assets/index-BAcHvzWy.js', '/assets/index-CT-495qQ.css', loader[0], '/assets/vendor-modules-CaLvklin.js',
      '/dont.jpg', '/favicon.svg', '/icons.svg', '/index.html', '/sw.js',
    ].sort(),
  );

  // The package module takes exactly two functions from the loader.
  const vendor = read('/assets/vendor-modules-CaLvklin.js').toString();
  const m = vendor.match(new RegExp(`^import\\{([^}]*)\\}from"\\./${path.basename(loader[0]).replace(/[.-]/g, '\\$&')}"`));
  assert.ok(m, 'the package module starts by importing from the loader');
  assert.equal(m[1].split(',').length, 2);

  // The index page names the main script, then preloads the loader and the package module,
  // then the stylesheet, all after the title.
  const html = read('/index.html').toString();
  const order = [
    '<title>Velloscape Web</title>',
    '<script type="module" crossorigin src="/assets/index-BAcHvzWy.js"></script>',
    `<link rel="modulepreload" crossorigin href="${loader[0]}">`,
    '<link rel="modulepreload" crossorigin href="/assets/vendor-modules-CaLvklin.js">',
    '<link rel="stylesheet" crossorigin href="/assets/index-CT-495qQ.css">',
    '<div id="pellimor-splash"',
    '@keyframes pulse',
    '<div id="root"></div>',
  ];
  let at = -1;
  for (const piece of order) {
    const i = html.indexOf(piece);
    assert.ok(i > at, `${piece} in its place`);
    at = i;
  }
  assert.doesNotMatch(html, /fonts\.googleapis|fonts\.gstatic/);

  // Fonts are inside the stylesheet, so the page needs nothing from outside.
  const css = read('/assets/index-CT-495qQ.css').toString();
  assert.equal((css.match(/url\(data:font\/woff2;base64,/g) ?? []).length, 4);
  assert.doesNotMatch(css, /url\((?!data:)/);
  assert.match(css, /\[data-velloscape-drag-region\]\{-webkit-app-region:drag\}/);

  // Baseline JPEG (SOF0), 597 high, 335 wide, three components.
  const jpg = read('/dont.jpg');
  const sof = jpg.indexOf(Buffer.from([0xff, 0xc0]));
  assert.ok(sof > 0 && jpg.indexOf(Buffer.from([0xff, 0xc2])) === -1);
  assert.deepEqual([jpg.readUInt16BE(sof + 5), jpg.readUInt16BE(sof + 7), jpg[sof + 9]], [597, 335, 3]);

  const sprite = read('/icons.svg').toString();
  const ids = [...sprite.matchAll(/<symbol id="([^"]+)"/g)].map((x) => x[1]);
  assert.deepEqual(ids, ['bluesky-icon', 'discord-icon', 'documentation-icon', 'github-icon', 'social-icon', 'x-icon']);
  assert.match(read('/favicon.svg').toString(), /width="48" height="46"[\s\S]*feGaussianBlur[\s\S]*#863bff/);
});
