/*
 * Holds the two scripts of the call channel. The page world script numbers each call, keeps its
 * resolve and reject under that id and posts a tagged 'call' message to the window. The isolated
 * world script picks it up, sends it with the frame's origin to the native handler and posts back
 * a tagged 'reply' with the same id, which settles the pending call. Both ignore messages from
 * other sources or without their tag, and each world listens only for the tag the other sends.
 */
#include "webview/ipc_scripts.hpp"

namespace velloscape::webview {

// The early return makes a second run do nothing. The internals object is frozen and its property
// can be neither redefined nor overwritten, so page code cannot swap invoke. A reply with an own
// "error" property rejects, even if its value is undefined; otherwise it resolves with "value".
// Replies for unknown or settled ids are dropped. listen stores the handler before asking the
// native side and removes it again if that call fails. dispatch calls only handlers still stored,
// so one removed by unlisten is skipped.
const std::string_view page_world_script = R"JS(
(() => {
  if (window.__VELLOSCAPE_INTERNALS__) return;
  const pending = new Map();
  const handlers = new Map();
  let nextCall = 1;
  let nextListener = 1;

  window.addEventListener('message', (event) => {
    const message = event.data;
    if (event.source !== window || !message || message.__velloscape !== 'reply') return;
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (Object.prototype.hasOwnProperty.call(message, 'error')) call.reject(message.error);
    else call.resolve(message.value);
  });

  // Every failure reaches the page as a text, whatever was thrown.
  const describe = (error) => {
    try {
      return error && typeof error === 'object' && 'message' in error
        ? `${error.name}: ${error.message}` : String(error);
    } catch {
      return 'the call could not be made';
    }
  };

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      try {
        window.postMessage({ __velloscape: 'call', id, cmd, args }, '*');
      } catch (error) {
        // Arguments the channel cannot carry (a function, a DOM node).
        pending.delete(id);
        reject(describe(error));
      }
    });
  }

  async function listen(event, handler) {
    const id = nextListener++;
    handlers.set(id, handler);
    try {
      await invoke('plugin:event|listen', { event, handler: id });
    } catch (error) {
      handlers.delete(id);
      throw error;
    }
    return async () => {
      handlers.delete(id);
      await invoke('plugin:event|unlisten', { event, eventId: id });
    };
  }

  // One delivery per emit: every listener of the event gets the same payload.
  // A listener that throws does not keep the others from hearing it; its error
  // is reported on its own.
  function dispatch(event, ids, payload) {
    for (const id of ids) {
      const handler = handlers.get(id);
      if (!handler) continue;
      try {
        handler({ event, id, payload });
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  }

  Object.defineProperty(window, '__VELLOSCAPE_INTERNALS__', {
    value: Object.freeze({ invoke, listen, dispatch }),
    configurable: false,
    writable: false,
  });
})();
)JS";

// A Uint8Array travels as an array of numbers, any other argument as JSON text, and undefined as
// {}. The native reply text is parsed and spread into the reply, so its "value" or "error" reaches
// the page. A parse failure or a rejected post becomes error text. Mouse listeners use the capture
// phase, so they run before the page's own. A left press on the drag region outside interactive
// elements either asks toggle_maximize on a double press or records the screen point. start_drag
// follows once the button is held and x plus y movement reaches 4: 2 and 1 gives 3, no move; 3 and
// 1 gives 4, a move. Failures of internal requests are ignored.
const std::string_view isolated_world_script = R"JS(
(() => {
  const handler = window.webkit.messageHandlers.velloscape;
  const reply = (id, answer) => window.postMessage({ __velloscape: 'reply', id, ...answer }, '*');

  const describe = (error) => {
    try {
      return error && typeof error === 'object' && 'message' in error
        ? `${error.name}: ${error.message}` : String(error);
    } catch {
      return 'the call could not be made';
    }
  };

  // Every call is answered exactly once, with its value or with a text.
  window.addEventListener('message', (event) => {
    const message = event.data;
    if (event.source !== window || !message || message.__velloscape !== 'call') return;
    let request;
    try {
      request = { cmd: String(message.cmd), origin: window.location.origin };
      if (message.args instanceof Uint8Array) request.bytes = Array.from(message.args);
      else request.json = JSON.stringify(message.args === undefined ? {} : message.args);
    } catch (error) {
      // Arguments JSON cannot write: a BigInt, a cycle, a throwing toJSON.
      reply(message.id, { error: describe(error) });
      return;
    }
    handler.postMessage(request).then(
      (text) => {
        let answer;
        try {
          answer = JSON.parse(text);
        } catch (error) {
          answer = { error: describe(error) };
        }
        reply(message.id, answer);
      },
      (error) => reply(message.id, { error: describe(error) }));
  });

  // The title bar's drag strip. A press starts the window manager's move only
  // once the pointer moves with the button held: started at the press, the
  // manager's grab would take the release and the next press, and a double
  // press, which maximises or restores, would never reach the page.
  const dragRegion = '[data-velloscape-drag-region]';
  const interactive = 'button, a, input, select, textarea, [role="button"], [data-velloscape-no-drag]';
  const ask = (internal) => handler.postMessage({ internal, origin: window.location.origin }).catch(() => {});
  const moveThreshold = 4;
  let press = null;
  document.addEventListener('mousedown', (event) => {
    press = null;
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.closest(dragRegion) || event.target.closest(interactive)) return;
    event.preventDefault();
    if (event.detail === 2) ask('toggle_maximize');
    else press = { x: event.screenX, y: event.screenY };
  }, true);
  document.addEventListener('mousemove', (event) => {
    if (!press) return;
    if (!(event.buttons & 1)) {
      press = null;
      return;
    }
    if (Math.abs(event.screenX - press.x) + Math.abs(event.screenY - press.y) < moveThreshold) return;
    press = null;
    ask('start_drag');
  }, true);
  document.addEventListener('mouseup', () => { press = null; }, true);
})();
)JS";

}  // namespace velloscape::webview
