import { readWebAddress } from './webAddress.js';

// The Update screen's form: what the page checks before it asks for a download,
// which field an answer is about, and which kind of install will follow.

// The installer's address: refused in plain words before any call when it is empty
// or no web address. Whether its channel is safe enough is the native side's rule.
export function checkUpdateUrl(text) {
  const { trimmed, empty, invalid, isWeb } = readWebAddress(text);
  if (empty) return { error: 'Enter the address of the installer.' };
  if (invalid) return { error: `Not a valid address: ${trimmed}` };
  if (!isWeb) return { error: `Update downloads must use https: ${trimmed}` };
  return { url: trimmed };
}

export function checkUpdateFileName(text) {
  const trimmed = String(text ?? '').trim();
  if (!trimmed) return { error: 'Enter the name under which the installer is saved.' };
  return { filename: trimmed };
}

// The field a failure of the download command is about: 'url', 'filename', or
// 'general' for what happens after the download (writing, starting the installer).
const URL_ANSWERS = [
  'Update downloads must use https',
  'Failed to connect to update server',
  'Update server returned error code',
  'Error during chunk download',
  'invalid args `url`',
];
const FILENAME_ANSWERS = ['Invalid update file name', 'Failed to create local update file', 'invalid args `filename`'];

export function errorField(text) {
  const t = String(text ?? '');
  if (URL_ANSWERS.some((start) => t.startsWith(start))) return 'url';
  if (FILENAME_ANSWERS.some((start) => t.startsWith(start))) return 'filename';
  return 'general';
}

// The platform the app runs on, as far as the installer start goes.
export function platformOf(userAgent) {
  return /Windows/i.test(String(userAgent ?? '')) ? 'windows' : 'linux';
}

// What the app will do with the downloaded file, by its name, as the native side
// decides (suffixes compared exactly).
export function installKind(filename, platform) {
  const name = String(filename ?? '').trim();
  if (!name) return null;
  if (platform === 'windows') {
    if (name.endsWith('.exe')) {
      return { kind: 'direct', text: 'A program: it is started directly, with administrator rights if Windows asks for them.' };
    }
    if (name.endsWith('.msi')) {
      return { kind: 'package-installer', text: 'A Windows Installer package: msiexec installs it, with administrator rights.' };
    }
    return { kind: 'handler', text: 'Opened, with administrator rights, by the program Windows has for this kind of file.' };
  }
  if (name.endsWith('.deb')) {
    return {
      kind: 'package-installer',
      text: "A Debian package: the system's package installer (apt) installs it and asks for an administrator's password.",
    };
  }
  if (name.endsWith('.AppImage')) {
    return { kind: 'direct', text: 'An AppImage: it is made executable for you alone and started directly.' };
  }
  return {
    kind: 'handler',
    text: "Opened by the desktop's handler for this kind of file; a program or script is started directly instead.",
  };
}
