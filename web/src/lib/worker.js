// Registration of the page's streaming service worker (/sw.js).

export const WORKER_PREF_KEY = 'velloscape.useServiceWorker';

export function workerSupported() {
  return typeof navigator !== 'undefined' && 'serviceWorker' in navigator;
}

export function readWorkerPref() {
  try {
    return localStorage.getItem(WORKER_PREF_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeWorkerPref(on) {
  try {
    localStorage.setItem(WORKER_PREF_KEY, on ? '1' : '0');
  } catch {
    /* preference is then kept for this run only */
  }
}

export async function enableWorker() {
  if (!workerSupported()) {
    throw new Error('Service workers are not available here (they need an http or https page).');
  }
  await navigator.serviceWorker.register('/sw.js', { scope: '/' });
  await navigator.serviceWorker.ready;
  if (navigator.serviceWorker.controller) return;
  // The worker claims open pages on activation; wait for that to reach this page.
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('The service worker did not take control of the page.')), 10000);
    navigator.serviceWorker.addEventListener(
      'controllerchange',
      () => {
        clearTimeout(timer);
        resolve();
      },
      { once: true },
    );
  });
}

// Resolves true when the page is still controlled and needs a reload to leave the worker.
export async function disableWorker() {
  if (!workerSupported()) return false;
  const registrations = await navigator.serviceWorker.getRegistrations();
  await Promise.all(registrations.map((r) => r.unregister()));
  return !!navigator.serviceWorker.controller;
}

// A worker left registered while the user had switched it off would still take every
// proxy request (bypassing the token and rate limit), so drop it once at start-up.
export async function dropStaleWorker() {
  if (!workerSupported() || readWorkerPref()) return;
  const registrations = await navigator.serviceWorker.getRegistrations();
  if (!registrations.length) return;
  await Promise.all(registrations.map((r) => r.unregister()));
  if (navigator.serviceWorker.controller && !sessionStorage.getItem('velloscape.workerDropped')) {
    sessionStorage.setItem('velloscape.workerDropped', '1');
    location.reload();
  }
}
