// Path text operations by the platform's rules, and the user's folders.
import { invoke } from './core.js';

export const path = {
  basename: (p, ext) => invoke('plugin:path|basename', ext === undefined ? { path: p } : { path: p, ext }),
  dirname: (p) => invoke('plugin:path|dirname', { path: p }),
  extname: (p) => invoke('plugin:path|extname', { path: p }),
  isAbsolute: (p) => invoke('plugin:path|is_absolute', { path: p }),
  join: (...paths) => invoke('plugin:path|join', { paths }),
  normalize: (p) => invoke('plugin:path|normalize', { path: p }),
  resolve: (...paths) => invoke('plugin:path|resolve', { paths }),
  // directory: 'home', 'downloads', 'videos', 'app_data', … ; below: a path under it.
  resolveDirectory: (directory, below) =>
    invoke('plugin:path|resolve_directory', below === undefined ? { directory } : { directory, path: below }),
};
