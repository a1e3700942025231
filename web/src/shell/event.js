// Events between the page and the shell; listen() itself is in core.js.
import { invoke } from './core.js';

export const event = {
  emit: (name, payload) => invoke('plugin:event|emit', { event: name, payload }),
  // The app has one window: every target is it.
  emitTo: (target, name, payload) => invoke('plugin:event|emit_to', { target, event: name, payload }),
  // Low level: the unlisten function that listen() resolves to does this.
  unlisten: (name, eventId) => invoke('plugin:event|unlisten', { event: name, eventId }),
  listenWithId: (name, handler) => invoke('plugin:event|listen', { event: name, handler }),
};
