// Why a video would not play. The media element only says "not supported" or
// "network error"; the proxy knows better. When playback fails the page asks the
// same address for one byte and turns the answer into a sentence.

// What the probe saw: { status, body } for an answer (body: its text, or
// `broken: true` when the answer broke off), or { error } when nothing answered.
export function describeProbe(probe, mediaError = '') {
  if (probe.error !== undefined) {
    return { text: `The video proxy did not answer: ${probe.error}` };
  }
  const body = String(probe.body ?? '').trim();
  switch (probe.status) {
    case 401:
      return { text: 'You are not signed in: the proxy serves only signed-in sessions.', signIn: true };
    case 400:
      return { text: `The proxy refused the address: ${body || 'bad request'}` };
    case 500:
      return { text: `The proxy could not fetch the video: ${body || 'no reason given'}` };
    case 502:
      return { text: `The video server ${body.replace(/^Upstream answered/, 'answered') || 'failed'}.` };
    default:
      break;
  }
  if (probe.status === 206 || probe.status === 200) {
    if (probe.broken) {
      return { text: 'The video server stopped sending the video: the proxy could not fetch its bytes (see the app\'s output for each try).' };
    }
    return { text: `The video arrived but could not be played${mediaError ? `: ${mediaError}` : ''}.` };
  }
  return { text: `The proxy answered ${probe.status}${body ? `: ${body}` : ''}.` };
}

// Asks `url` for its first byte and reports what came back (see describeProbe).
export async function probeAddress(url, { timeoutMs = 15000 } = {}) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  try {
    let response;
    try {
      response = await fetch(url, { headers: { Range: 'bytes=0-0' }, cache: 'no-store', signal: abort.signal });
    } catch (err) {
      return { error: abort.signal.aborted ? `no answer within ${timeoutMs / 1000} s` : String(err?.message ?? err) };
    }
    try {
      const body = await response.text();
      return { status: response.status, body: response.ok ? '' : body.slice(0, 500) };
    } catch {
      return { status: response.status, broken: true };
    }
  } finally {
    clearTimeout(timer);
  }
}
