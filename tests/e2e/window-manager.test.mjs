// The console's own window controls under a real window manager (openbox on the
// test's display) and a tray host, driven with real pointer and key events: the
// title bar buttons, dragging the title bar, resizing from the corner, and the
// geometry the next start restores. The manager's side is read from X: WM_STATE,
// _NET_WM_STATE and the window's rectangle on the screen.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { appEnv, signIn, tearDown, visible } from './lib/account.mjs';
import { makeDirs, startApp, startXvfb, waitFor } from './lib/harness.mjs';
import { startService } from './lib/service.mjs';
import { activateItem, clickMenuEntry, trayHost, waitForItem } from './lib/tray.mjs';
import {
  activateWindow,
  pointer,
  pressKeys,
  startWindowManager,
  visibleWindows,
  watchWindowState,
  windowGeometry,
  windowState,
  workArea,
} from './lib/x11.mjs';

const MAXIMIZED = ['_NET_WM_STATE_MAXIMIZED_VERT', '_NET_WM_STATE_MAXIMIZED_HORZ'];

const rect = ({ x, y, width, height }) => ({ x, y, width, height });

describe('the console under openbox', () => {
  let service;
  let xvfb;
  let wm;
  let dirs;
  let app;
  let bus;
  let item;
  let console_;

  const start = async () => {
    const busFile = join(dirs.root, 'bus');
    app = await startApp({
      dirs,
      display: xvfb.display,
      prefs: { hideOnStart: false, closeAction: 'tray' },
      env: { ...appEnv(service, dirs), NV_TRAY_BUS_FILE: busFile },
      wrap: [trayHost],
    });
    bus = readFileSync(busFile, 'utf8').trim();
    item = await waitForItem(bus);
  };

  /** The console's X window, once it is the one Norvane window on the screen. */
  const consoleWindow = () =>
    waitFor(() => {
      const shown = visibleWindows(xvfb.display);
      return shown.length === 1 && shown[0];
    }, 'the console the one window shown');

  /** Where an element of the console's page is on the screen (CSS pixels are screen pixels here). */
  async function onScreen(selector) {
    const box = await waitFor(() =>
      app.evaluate('console', (s) => {
        const r = document.querySelector(s)?.getBoundingClientRect();
        return r && { x: r.x + r.width / 2, y: r.y + r.height / 2 };
      }, selector), selector);
    const win = windowGeometry(xvfb.display, console_);
    return { x: win.x + box.x, y: win.y + box.y };
  }

  async function clickTitleButton(label) {
    const at = await onScreen(`.nv-titlebar button[aria-label="${label}"]`);
    pointer.click(xvfb.display, at.x, at.y);
  }

  /**
   * Records `type` events in the console's page from now on (their `field`, or the
   * page's visibility); resolves with a reader. A new call for a type starts afresh.
   */
  async function record(type, field) {
    await app.evaluate('console', (t, f) => {
      window.__records ??= {};
      window.__records[t]?.stop.abort();
      const entry = { stop: new AbortController(), seen: [] };
      window.__records[t] = entry;
      const read = (e) => (f ? e[f] : document.visibilityState);
      window.addEventListener(t, (e) => entry.seen.push(read(e)), { capture: true, signal: entry.stop.signal });
    }, type, field);
    return () => app.evaluate('console', (t) => window.__records[t].seen, type);
  }

  /** A real key typed now reaches the page: the window is active and the page holds the keyboard focus. */
  async function assertTakesKeys() {
    await waitFor(() => visible(app, 'console'), 'the console visible with the keyboard focus');
    const typed = await record('keydown', 'key');
    pressKeys(xvfb.display, 'k');
    await waitFor(async () => (await typed()).includes('k'), 'the typed key in the page');
  }

  const shownNormal = () => windowState(xvfb.display, console_).icccm === 'Normal' && windowGeometry(xvfb.display, console_).mapped;

  const geometry = () => rect(windowGeometry(xvfb.display, console_));
  /** Waits for the window's rectangle; a time-out names the last one seen. */
  const settlesAt = (want, what) =>
    waitFor(() => {
      assert.deepEqual(geometry(), want);
      return true;
    }, what);
  const maximized = () => MAXIMIZED.every((s) => windowState(xvfb.display, console_).net.includes(s));

  /**
   * Presses button 1 on `selector`, drags by (dx, dy) and releases. The window
   * manager follows the pointer only once it holds it, after the page asked the
   * shell for a move or resize: the pointer is nudged until the window changes.
   */
  async function drag(selector, dx, dy) {
    const start = geometry();
    const from = await onScreen(selector);
    const presses = await record('mousedown', 'button');
    pointer.moveTo(xvfb.display, from.x, from.y);
    pointer.press(xvfb.display);
    try {
      // The page's own handler runs before ours; a bridge round trip after it
      // orders us after the shell's request to the manager.
      await waitFor(async () => (await presses()).length > 0, 'the press in the page');
      await app.invoke('console', 'app_version');
      let nudge = 0;
      await waitFor(() => {
        nudge = 1 - nudge;
        pointer.moveTo(xvfb.display, from.x + dx + nudge, from.y + dy);
        return JSON.stringify(geometry()) !== JSON.stringify(start);
      }, 'the window manager following the pointer');
      pointer.moveTo(xvfb.display, from.x + dx, from.y + dy);
    } finally {
      pointer.release(xvfb.display);
    }
  }

  before(async () => {
    service = await startService();
    xvfb = await startXvfb();
    dirs = makeDirs();
    wm = await startWindowManager(xvfb.display, dirs.home);
    await start();
    await signIn(app, service);
    console_ = await consoleWindow();
  });
  after(async () => {
    await tearDown({ app, service, dirs });
    wm?.stop();
    await xvfb?.stop();
  });

  const restorers = [
    { by: 'activating it as a taskbar does', restore: () => activateWindow(xvfb.display, console_) },
    {
      by: 'a second launch',
      restore: async () => {
        const second = await app.launchAgain();
        assert.equal(second.code, 0, second.output);
      },
    },
    { by: 'the tray item', restore: () => activateItem(bus, item) },
  ];
  for (const { by, restore } of restorers) {
    it(`its minimise button iconifies it; ${by} right away restores it with the page holding the keyboard`, async () => {
      const visibility = await record('visibilitychange');
      const states = watchWindowState(xvfb.display, console_);
      try {
        await clickTitleButton('最小化');
        // Restored as soon as the page is suspended, as a quick user does: the
        // toolkit may not have seen the window lose activation yet.
        await waitFor(async () => (await visibility()).includes('hidden'), 'the page suspended', undefined, 10);
        await restore();
        await waitFor(shownNormal, 'the window shown normally again');
        await assertTakesKeys();
        assert.deepEqual(await visibility(), ['hidden', 'visible']);
        await waitFor(() => /Iconic,Normal$/.test(states.seen().join()), 'iconic, then normal');
      } finally {
        states.stop();
      }
    });
  }

  it('its maximise button fills the work area; the same button brings back the old rectangle', async () => {
    const normal = geometry();
    const area = workArea(xvfb.display);
    await clickTitleButton('最大化');
    await waitFor(maximized, 'the window maximised');
    await settlesAt(area, 'the window over the work area');
    await waitFor(() => app.evaluate('console', (a) => innerWidth === a.width && innerHeight === a.height, area), 'the page at the full size');

    await clickTitleButton('还原');
    await waitFor(() => !maximized(), 'the window no longer maximised');
    await settlesAt(normal, 'the old rectangle');
  });

  it('its close button hides it to the tray; the tray item brings it back', async () => {
    await clickTitleButton('关闭');
    await waitFor(() => !windowGeometry(xvfb.display, console_).mapped && windowState(xvfb.display, console_).icccm === 'Withdrawn', 'the window withdrawn');
    assert.deepEqual(visibleWindows(xvfb.display), []);
    activateItem(bus, item);
    await waitFor(shownNormal, 'the window shown again');
    await assertTakesKeys();
  });

  it('dragging the title bar moves it, dragging its corner resizes it, and the next start restores both', async () => {
    const origin = geometry();
    await drag('.nv-content-band', -150, -90);
    const moved = { ...origin, x: origin.x - 150, y: origin.y - 90 };
    await settlesAt(moved, 'the window moved with the pointer');
    await drag('.nv-resize-se', 120, 70);
    const resized = { ...moved, width: moved.width + 120, height: moved.height + 70 };
    await settlesAt(resized, 'the window resized with the pointer');
    await waitFor(() => app.evaluate('console', (r) => innerWidth === r.width && innerHeight === r.height, resized), 'the page at the new size');

    clickMenuEntry(bus, item, '退出 Norvane');
    assert.equal((await app.exit).code, 0);
    await app.stop();
    const saved = JSON.parse(readFileSync(join(dirs.appConfig, '.window-state.json'), 'utf8'));
    assert.deepEqual(saved.console, resized);

    await start();
    // Still signed in: the key is in the keyring kept in the test's folders.
    await waitFor(() => visible(app, 'console'), 'the console in front again');
    console_ = await consoleWindow();
    await settlesAt(resized, 'the remembered rectangle');
  });
});
