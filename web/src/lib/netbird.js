// Condenses the NetBird tool's status document to the few facts a user cares about.
// The document is the tool's own; every field is optional here.

function pick(obj, ...keys) {
  for (const key of keys) {
    if (obj && obj[key] !== undefined && obj[key] !== null && obj[key] !== '') return obj[key];
  }
  return undefined;
}

export function summarizeNetbird(doc) {
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) {
    return { connected: false, lines: [['Status', 'Unrecognised answer from NetBird']] };
  }
  const management = pick(doc, 'management');
  const signal = pick(doc, 'signal');
  const peers = pick(doc, 'peers');
  const lines = [];
  const mgmtConnected = management && typeof management === 'object' ? !!management.connected : undefined;
  const signalConnected = signal && typeof signal === 'object' ? !!signal.connected : undefined;
  if (mgmtConnected !== undefined) lines.push(['Management', mgmtConnected ? 'Connected' : 'Disconnected']);
  if (signalConnected !== undefined) lines.push(['Signal', signalConnected ? 'Connected' : 'Disconnected']);
  // The tool's own reasons, when it gives them, say more than "disconnected".
  for (const [label, part] of [['Management error', management], ['Signal error', signal]]) {
    if (part && typeof part === 'object' && typeof part.error === 'string' && part.error) lines.push([label, part.error]);
  }
  const ip = pick(doc, 'netbirdIp', 'netbirdIP', 'ip');
  if (ip) lines.push(['NetBird IP', String(ip)]);
  const fqdn = pick(doc, 'fqdn');
  if (fqdn) lines.push(['Name', String(fqdn)]);
  if (peers && typeof peers === 'object') {
    const total = Number(peers.total ?? (Array.isArray(peers.details) ? peers.details.length : NaN));
    const connected = Number(peers.connected ?? NaN);
    if (Number.isFinite(total)) lines.push(['Peers', Number.isFinite(connected) ? `${connected} of ${total} connected` : `${total}`]);
  }
  const version = pick(doc, 'daemonVersion', 'cliVersion');
  if (version) lines.push(['Version', String(version)]);
  if (!lines.length) lines.push(['Status', 'NetBird answered without the usual fields']);
  const connected = mgmtConnected === undefined ? true : mgmtConnected && signalConnected !== false;
  return { connected, lines };
}

// The check's answer when the NetBird tool is nowhere to be found: the client is
// simply not installed yet, which is news for a first run, not an error.
export function netbirdMissing(errorText) {
  const text = String(errorText ?? '');
  return text.startsWith('NetBird CLI is not running or unreachable: ') && text.endsWith('program not found');
}
