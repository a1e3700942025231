// Start-up links of the form velloscape://play?url=<video>.

export function parseDeepLink(link) {
  if (typeof link !== 'string') return null;
  let parsed;
  try {
    parsed = new URL(link.trim());
  } catch {
    return null;
  }
  if (parsed.protocol !== 'velloscape:') return null;
  // "velloscape://play?…" puts play in the host; "velloscape:play?…" in the path.
  const action = (parsed.host || parsed.pathname.replace(/^\/+/, '')).replace(/\/+$/, '').toLowerCase();
  if (action !== 'play') return null;
  const url = parsed.searchParams.get('url');
  if (!url) return null;
  return { action: 'play', url };
}

// get_current answers null or a list of links; the first playable one wins.
export function firstPlayLink(links) {
  const list = Array.isArray(links) ? links : links ? [links] : [];
  for (const link of list) {
    const parsed = parseDeepLink(link);
    if (parsed) return parsed;
  }
  return null;
}
