// The frameless window behaves like a window under a real window manager
// (openbox): its edges and corners resize it, a double press on the title
// bar's drag strip maximises and restores it, a press and drag moves it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appWindowOn, geometryOn, screenshotDisplay, startAppOnOwnDisplay } from './lib/desktop.mjs';

// Presses the first button at (x, y), drags by (dx, dy) in small steps, releases.
function drag(display, x, y, dx, dy) {
  display.run('xdotool', ['mousemove', '--sync', String(x), String(y), 'mousedown', '1']);
  const steps = 10;
  for (let i = 1; i <= steps; i++) {
    display.run('xdotool', ['mousemove', '--sync', String(Math.round(x + (dx * i) / steps)),
      String(Math.round(y + (dy * i) / steps))]);
  }
  display.run('xdotool', ['mouseup', '1']);
}

// The drag strip's middle on the desktop, from the page's layout and the window's place.
async function dragStripCentre(app, display, windowId) {
  const rect = await app.waitFor(() => app.execute(`
    const strip = document.querySelector('[data-velloscape-drag-region]');
    if (!strip) return null;
    const r = strip.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`));
  const window = geometryOn(display, windowId);
  return { x: Math.round(window.X + rect.x), y: Math.round(window.Y + rect.y) };
}

const isMaximized = async (app) => (await app.invoke('plugin:window|is_maximized')).value;

test('the window is resized from its edges and corners', async () => {
  const { app, display } = await startAppOnOwnDisplay();
  try {
    assert.deepEqual(await app.invoke('plugin:window|is_resizable'), { value: true });
    const windowId = await appWindowOn(display, app);
    const start = geometryOn(display, windowId);

    // The right edge, a pixel inside the window, dragged 300 pixels left.
    drag(display, start.X + start.WIDTH - 2, start.Y + Math.round(start.HEIGHT / 2), -300, 0);
    await app.waitFor(() => geometryOn(display, windowId).WIDTH <= start.WIDTH - 250);
    const narrower = geometryOn(display, windowId);
    assert.ok(Math.abs(narrower.HEIGHT - start.HEIGHT) <= 2, `height changed: ${JSON.stringify(narrower)}`);

    // The bottom-right corner, dragged up and left: both sides change.
    drag(display, narrower.X + narrower.WIDTH - 2, narrower.Y + narrower.HEIGHT - 2, -100, -150);
    await app.waitFor(() => {
      const now = geometryOn(display, windowId);
      return now.WIDTH <= narrower.WIDTH - 70 && now.HEIGHT <= narrower.HEIGHT - 120;
    });

    // The left edge, dragged right: the window gets narrower and its left side moves.
    const before = geometryOn(display, windowId);
    drag(display, before.X + 1, before.Y + Math.round(before.HEIGHT / 2), 80, 0);
    await app.waitFor(() => {
      const now = geometryOn(display, windowId);
      return now.WIDTH <= before.WIDTH - 50 && now.X >= before.X + 50;
    });
    // Never below the minimum client area of 1280 by 720.
    const small = geometryOn(display, windowId);
    drag(display, small.X + small.WIDTH - 2, small.Y + small.HEIGHT - 2, -1500, -1000);
    await app.waitFor(() => {
      const now = geometryOn(display, windowId);
      return now.WIDTH === 1280 && now.HEIGHT === 720;
    });
    await app.waitFor(async () => (await app.execute('return window.innerWidth')) === 1280);
    screenshotDisplay(display, 'window-resized');
  } finally {
    await app.stop();
  }
});

test('a double press on the drag strip maximises and restores; a press and drag moves the window', async () => {
  const { app, display } = await startAppOnOwnDisplay();
  try {
    const windowId = await appWindowOn(display, app);
    // A smaller window first, so that a maximised one differs from it.
    const start = geometryOn(display, windowId);
    drag(display, start.X + start.WIDTH - 2, start.Y + start.HEIGHT - 2, -400, -200);
    await app.waitFor(() => geometryOn(display, windowId).WIDTH <= start.WIDTH - 350);
    const restored = geometryOn(display, windowId);
    assert.equal(await isMaximized(app), false);

    let strip = await dragStripCentre(app, display, windowId);
    display.run('xdotool', ['mousemove', '--sync', String(strip.x), String(strip.y), 'click', '--repeat', '2',
      '--delay', '80', '1']);
    await app.waitFor(async () => (await isMaximized(app)) === true);
    await app.waitFor(() => geometryOn(display, windowId).WIDTH === 1920);
    await app.waitFor(async () => (await app.execute('return window.innerWidth')) === 1920);
    screenshotDisplay(display, 'window-maximised-by-double-press');

    strip = await dragStripCentre(app, display, windowId);
    display.run('xdotool', ['mousemove', '--sync', String(strip.x), String(strip.y), 'click', '--repeat', '2',
      '--delay', '80', '1']);
    await app.waitFor(async () => (await isMaximized(app)) === false);
    await app.waitFor(() => geometryOn(display, windowId).WIDTH === restored.WIDTH);

    // A single press that moves drags the window along.
    const placed = geometryOn(display, windowId);
    strip = await dragStripCentre(app, display, windowId);
    drag(display, strip.x, strip.y, 150, 100);
    await app.waitFor(() => {
      const now = geometryOn(display, windowId);
      return now.X >= placed.X + 100 && now.Y >= placed.Y + 60;
    });
    assert.equal(await isMaximized(app), false);
    assert.equal(geometryOn(display, windowId).WIDTH, placed.WIDTH);
  } finally {
    await app.stop();
  }
});
