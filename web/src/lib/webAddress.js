// Reads what a user typed into an address field: the trimmed text and, when it
// parses, the URL. `isWeb` says whether it is an http or https address; each form
// words its own refusal.
export function readWebAddress(text) {
  const trimmed = String(text ?? '').trim();
  if (!trimmed) return { trimmed, empty: true };
  let parsed;
  try {
    parsed = new URL(trimmed);
  } catch {
    return { trimmed, invalid: true };
  }
  return { trimmed, parsed, isWeb: parsed.protocol === 'http:' || parsed.protocol === 'https:' };
}
