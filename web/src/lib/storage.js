// Small values the page keeps between runs (the web view's local storage). A
// storage that refuses (private mode, full disk) only means nothing is remembered.

export function readStored(key, fallback = '') {
  try {
    return localStorage.getItem(key) ?? fallback;
  } catch {
    return fallback;
  }
}

export function writeStored(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    /* not remembered, nothing else lost */
  }
}
