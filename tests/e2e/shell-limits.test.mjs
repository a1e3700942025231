// The shell's own commands against a page that pushes them to their extremes:
// the window keeps answering, memory stays bounded, and every refusal says why.
import { test } from 'node:test';
import assert from 'node:assert/strict';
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
