// The channel itself: the page reaches the native side only through the object
// the shell injects. Everything here degrades to a clear "not available" error
// in a plain browser.

export const SHELL_MISSING = 'Native shell not available: this page is running outside Velloscape.';

function internals() {
  return typeof window !== 'undefined' ? window.__VELLOSCAPE_INTERNALS__ : undefined;
}

export function hasShell() {
  const api = internals();
  return !!api && typeof api.invoke === 'function';
}

// Rejects with the native error text itself, so screens can show it as it stands.
export function invoke(cmd, args = {}) {
  const api = internals();
  if (!api || typeof api.invoke !== 'function') return Promise.reject(SHELL_MISSING);
  try {
    return Promise.resolve(api.invoke(cmd, args));
  } catch (err) {
    return Promise.reject(err);
  }
}

// Resolves to an unlisten function; in a plain browser the listener is a no-op.
export async function listen(event, handler) {
  const api = internals();
  if (!api || typeof api.listen !== 'function') return () => {};
  return api.listen(event, handler);
}

export function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  try {
    return JSON.stringify(err);
  } catch {
    return String(err);
  }
}
