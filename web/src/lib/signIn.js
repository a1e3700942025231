import { readWebAddress } from './webAddress.js';

// The sign-in form's own check, made before any call: the login takes an http or
// https address (the demo has its own button).
export function checkAuthServerUrl(text) {
  const { trimmed, empty, invalid, parsed, isWeb } = readWebAddress(text);
  if (empty) return { error: 'Enter the address of your authentication server, or try the demo.' };
  if (invalid) {
    return { error: `That is not a web address: ${trimmed}. A web address starts with https:// or http://.` };
  }
  if (!isWeb) return { error: `The authentication server is reached over https:// or http://, not ${parsed.protocol}` };
  return { url: trimmed };
}
