// The sign-in form's own check, made before any call: the login takes an http or
// https address (the demo has its own button).
export function checkAuthServerUrl(text) {
  const trimmed = String(text ?? '').trim();
  if (!trimmed) return { error: 'Enter the address of your authentication server, or try the demo.' };
  let parsed;
  try {
    parsed = new URL(trimmed);
  } catch {
    return { error: `That is not a web address: ${trimmed}. A web address starts with https:// or http://.` };
  }
  if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') {
    return { error: `The authentication server is reached over https:// or http://, not ${parsed.protocol}` };
  }
  return { url: trimmed };
}
