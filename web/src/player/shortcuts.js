// Space toggles playback and "f" full screen while the player is on screen,
// wherever the focus is, except where the key is the user's own: typing in a
// field, choosing in a list, ticking a box. A focused button or link (the Play
// button just clicked, a screen's link) does not keep Space: pressing it would
// "click" Play again and start the video over.
const BUTTON_INPUTS = new Set(['button', 'submit', 'reset', 'image']);

export function keepsOwnKeys(target) {
  if (!target || typeof target !== 'object') return false;
  if (target.isContentEditable) return true;
  const tag = String(target.tagName ?? '').toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') return !BUTTON_INPUTS.has(String(target.type ?? 'text').toLowerCase());
  return false;
}

// Which shortcut a key event is: 'toggle-play', 'toggle-fullscreen', 'repeat'
// (a held key: taken, so the page does not scroll or click, but acted on once),
// or null when the event is not the player's.
export function shortcutOf(event, { playerShown }) {
  if (!playerShown) return null;
  if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return null;
  if (keepsOwnKeys(event.target)) return null;
  let shortcut = null;
  if (event.key === ' ' || event.code === 'Space') shortcut = 'toggle-play';
  else if (event.key === 'f' || event.key === 'F') shortcut = 'toggle-fullscreen';
  if (shortcut && event.repeat) return 'repeat';
  return shortcut;
}
