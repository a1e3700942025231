// What the player says in the picture (full screen too) once it gave up asking
// a video server that sends nothing.
import { formatClock } from '../lib/lastVideo.js';

export function createStalledMessage({ position, onRetry }) {
  const message = document.createElement('div');
  message.className = 'player-stalled';
  message.id = 'player-stalled';
  message.setAttribute('role', 'alert');
  const text = document.createElement('p');
  text.id = 'player-stalled-text';
  text.textContent = 'The video server stopped sending the video.';
  const detail = document.createElement('p');
  detail.className = 'player-stalled-detail';
  detail.textContent = `Playback stopped at ${formatClock(position)}. Retry asks the server again from there.`;
  const retry = document.createElement('button');
  retry.type = 'button';
  retry.id = 'player-stalled-retry';
  retry.className = 'btn btn-primary';
  retry.textContent = 'Retry';
  retry.addEventListener('click', onRetry);
  message.append(text, detail, retry);
  return message;
}
