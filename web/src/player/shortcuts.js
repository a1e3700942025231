// Space toggles playback and "f" full screen while the player or the page itself
// has focus; typing in a field, or a focused button or link, keeps its own keys.
export function isTypingTarget(target) {
  if (!target || typeof target !== 'object') return false;
  if (target.isContentEditable) return true;
  return ['INPUT', 'TEXTAREA', 'SELECT', 'BUTTON', 'A'].includes(target.tagName);
}

// Which shortcut a key event is, or null.
export function shortcutOf(event, { inPlayer, onPage }) {
  if (!inPlayer && !onPage) return null;
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  if (isTypingTarget(event.target)) return null;
  if (event.key === ' ' || event.code === 'Space') return 'toggle-play';
  if (event.key === 'f' || event.key === 'F') return 'toggle-fullscreen';
  return null;
}
