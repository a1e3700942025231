import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkUpdateFileName, checkUpdateUrl, errorField, installKind, platformOf } from '../src/lib/updateForm.js';

test('update form: the page refuses an empty or non-web address and an empty name in plain words', () => {
  assert.deepEqual(checkUpdateUrl('  https://u.example.net/v.deb '), { url: 'https://u.example.net/v.deb' });
  assert.deepEqual(checkUpdateUrl('http://127.0.0.1:8080/v.deb'), { url: 'http://127.0.0.1:8080/v.deb' });
  const refused = [
    ['', 'Enter the address of the installer.'],
    ['   ', 'Enter the address of the installer.'],
    ['updates.example.net/v.deb', 'Not a valid address: updates.example.net/v.deb'],
    ['ftp://u.example.net/v.deb', 'Update downloads must use https: ftp://u.example.net/v.deb'],
    ['javascript:alert(1)', 'Update downloads must use https: javascript:alert(1)'],
  ];
  for (const [text, error] of refused) assert.deepEqual(checkUpdateUrl(text), { error }, text);
  assert.deepEqual(checkUpdateFileName(' v.deb '), { filename: 'v.deb' });
  assert.ok(checkUpdateFileName('  ').error);
});

test('update form: each answer of the download is shown beside the field it is about', () => {
  const cases = [
    ['Update downloads must use https: http://example.net/v.deb', 'url'],
    ['Failed to connect to update server: error sending request for url (http://127.0.0.1:9/v.deb)', 'url'],
    ['Update server returned error code: 404 Not Found', 'url'],
    ['Error during chunk download: error decoding response body', 'url'],
    ['Invalid update file name "../v.deb": it must be a bare file name, without folders or a drive', 'filename'],
    ['Failed to create local update file: Is a directory (os error 21)', 'filename'],
    ['Failed to write chunk to disk: No space left on device (os error 28)', 'general'],
    ['Failed to spawn installer: program not found', 'general'],
    ['Failed to install the package: apt-get ended with exit code 100', 'general'],
    ['', 'general'],
  ];
  for (const [text, field] of cases) assert.equal(errorField(text), field, text);
});

test('update form: the kind of install follows the name as the native side decides', () => {
  assert.equal(platformOf('Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15'), 'linux');
  assert.equal(platformOf('Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120'), 'windows');
  const cases = [
    ['velloscape_0.2.0_amd64.deb', 'linux', 'package-installer'],
    ['Velloscape.AppImage', 'linux', 'direct'],
    ['Velloscape.appimage', 'linux', 'handler'],
    ['VELLOSCAPE.DEB', 'linux', 'handler'],
    ['velloscape.tar.gz', 'linux', 'handler'],
    ['Velloscape-setup.exe', 'windows', 'direct'],
    ['Velloscape.msi', 'windows', 'package-installer'],
    ['Velloscape.MSI', 'windows', 'handler'],
  ];
  for (const [name, platform, kind] of cases) assert.equal(installKind(name, platform).kind, kind, `${platform} ${name}`);
  assert.equal(installKind('  ', 'linux'), null);
});

test('update store: the name follows the address until edited and again once cleared; no progress before the first event', async () => {
  const handlers = {};
  let answer;
  globalThis.window = {
    __VELLOSCAPE_INTERNALS__: {
      listen: async (event, handler) => { handlers[event] = handler; return () => {}; },
      invoke: () => new Promise((resolve, reject) => { answer = reject; }),
    },
  };
  const store = await import('../src/lib/updateStore.js');
  store.setUrl('https://u.example.net/rel/velloscape_0.2.0_amd64.deb?sig=1');
  assert.equal(store.snapshot().filename, 'velloscape_0.2.0_amd64.deb');
  store.setFilename('mine.deb');
  store.setUrl('https://u.example.net/rel/velloscape_0.3.0_amd64.deb');
  assert.equal(store.snapshot().filename, 'mine.deb');
  store.setFilename('');
  assert.equal(store.snapshot().filename, '');
  store.setUrl('https://u.example.net/rel/Velloscape.AppImage');
  assert.equal(store.snapshot().filename, 'Velloscape.AppImage');

  const running = store.startUpdate('https://u.example.net/rel/Velloscape.AppImage', 'Velloscape.AppImage');
  assert.equal(store.snapshot().running, true);
  assert.equal(store.snapshot().progress, null);
  await new Promise((resolve) => setTimeout(resolve, 0));
  handlers['update-progress']({ payload: 37 });
  assert.equal(store.snapshot().progress, 37);
  answer('Error during chunk download: error decoding response body');
  await running;
  assert.deepEqual([store.snapshot().running, store.snapshot().error],
    [false, 'Error during chunk download: error decoding response body']);
  // A new download starts without a bar again, and a late event of the old one is not shown.
  handlers['update-progress']({ payload: 90 });
  assert.equal(store.snapshot().progress, 37);
  store.startUpdate('https://u.example.net/rel/Velloscape.AppImage', 'Velloscape.AppImage');
  assert.equal(store.snapshot().progress, null);
  delete globalThis.window;
});
