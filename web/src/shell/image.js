// Images held by the shell: 8-bit RGBA, rows from the top. Creating answers
// { rid, width, height }; free one with resources.close(rid).
import { invoke } from './core.js';

const bytes = (data) => Array.from(data ?? []);

export const image = {
  new: (rgba, width, height) => invoke('plugin:image|new', { rgba: bytes(rgba), width, height }),
  // PNG, JPEG, ICO, SVG, … file contents (a Uint8Array, ArrayBuffer view or array).
  fromBytes: (data) => invoke('plugin:image|from_bytes', { bytes: bytes(data) }),
  fromPath: (path) => invoke('plugin:image|from_path', { path }),
  rgba: async (rid) => Uint8Array.from(await invoke('plugin:image|rgba', { rid })),
  size: (rid) => invoke('plugin:image|size', { rid }),
};
