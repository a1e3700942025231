// The link the program was started with, if any.
import { invoke } from './core.js';

export const deepLink = {
  getCurrent: () => invoke('plugin:deep-link|get_current'),
};
