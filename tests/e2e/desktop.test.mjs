// The launch guard and desktops without a tray host, on the real program.
// Bare Xvfb has no tray host (and no window manager), like a stock GNOME
// session has no status area.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ms, sleep, startApp, waitFor } from './lib/harness.mjs';
import { visibleWindows } from './lib/x11.mjs';

const visible = (app, label) =>
  app.evaluate(label, () => document.visibilityState === 'visible' && document.hasFocus());
const count = (text, line) => text.split('\n').filter((l) => l.includes(line)).length;

describe('two launches started together', () => {
  it('leave one process running and one window shown', async () => {
    // No session bus: both start the program itself at the same moment, on the same folders.
    const app = await startApp({ session: false, connect: false });
    const second = app.launchAgain();
    let secondRunning = true;
    second.then(() => (secondRunning = false));
    try {
      const loser = await Promise.race([
        app.exit.then((r) => ({ ...r, which: 'first' })),
        second.then((r) => ({ ...r, which: 'second' })),
        sleep(ms(30000)).then(() => ({ which: 'none' })),
      ]);
      assert.notEqual(loser.which, 'none', `both launches run:\n${app.output()}`);
      assert.deepEqual([loser.code, loser.signal], [0, null], app.output());
      await waitFor(() => visibleWindows(app.display).length > 0, 'a window');
      // Time for a second window, had the other launch gone on too.
      await sleep(ms(2000));
      assert.equal(visibleWindows(app.display).length, 1);
      assert.ok(loser.which === 'first' ? secondRunning : app.alive(), 'the other launch runs on');
    } finally {
      try {
        process.kill(-second.pid, 'SIGKILL');
      } catch {
        // already gone
      }
      await app.stop();
    }
  });
});

describe('without a tray host', () => {
  it('closing with closeAction "tray" minimises instead of hiding, with one log line', async () => {
    const app = await startApp({ prefs: { hideOnStart: false, closeAction: 'tray' } });
    try {
      await waitFor(() => visible(app, 'login'), 'login visible');
      app.evaluate('login', () => window.__NORVANE__.window.close()).catch(() => {});
      const line = '没有系统托盘：关闭窗口改为最小化 login';
      await waitFor(() => app.output().includes(line), 'the log line');
      // Nothing hid it (and with no window manager, nothing iconifies it either).
      assert.equal(visibleWindows(app.display).length, 1);
      assert.ok(app.alive());
      assert.equal(count(app.output(), line), 1);
    } finally {
      await app.stop();
    }
  });

  it('hideOnStart is ignored: the first window shows, with one log line', async () => {
    const app = await startApp({ prefs: { hideOnStart: true, closeAction: 'tray' } });
    try {
      await waitFor(() => visible(app, 'login'), 'login visible');
      assert.equal(visibleWindows(app.display).length, 1);
      assert.equal(count(app.output(), '没有系统托盘：忽略 hideOnStart'), 1);
    } finally {
      await app.stop();
    }
  });
});
