// The tray item on a desktop with a real StatusNotifier host (a watcher and a
// visible tray on the test's session bus): it registers, its activation brings
// back the last window, and its menu, read and clicked over the dbusmenu
// interface as the tray does, quits with code 0 and leaves no agent behind.
// Its program runs as in a bare container, with no locale at all, under folders
// named in Chinese: its texts, log and files must come out the same.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { appEnv, hidden, signIn, tearDown } from './lib/account.mjs';
import { makeDirs, ms, startApp, waitFor } from './lib/harness.mjs';
import { activateItem, clickMenuEntry, menuEntries, property, registeredItems, trayHost, waitForItem } from './lib/tray.mjs';
import { visibleWindows } from './lib/x11.mjs';
import { API_URL, startService } from './lib/service.mjs';

function agentProcesses(configFolder) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ');
      if (cmd.includes(configFolder)) found.push(`${pid} ${cmd}`);
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

describe('the tray with a StatusNotifier host', () => {
  let service;
  let app;
  let dirs;
  let bus;
  let item;
  let menuPath;

  before(async () => {
    service = await startService();
    dirs = makeDirs('nv-e2e-诺凡-');
    const busFile = join(dirs.root, 'bus');
    app = await startApp({
      dirs,
      prefs: { hideOnStart: false, closeAction: 'tray' },
      env: { ...appEnv(service, dirs), NV_TRAY_BUS_FILE: busFile, LANG: null },
      wrap: [trayHost],
    });
    bus = readFileSync(busFile, 'utf8').trim();
  });
  after(() => tearDown({ app, service, dirs }));

  it('registers one item titled "Norvane" whose menu shows 显示 and 退出', async () => {
    item = await waitForItem(bus);
    assert.deepEqual(registeredItems(bus), [item]);
    const tooltip = property(bus, item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem', 'ToolTip');
    assert.match(tooltip, /'Norvane'/);
    menuPath = property(bus, item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem', 'Menu').match(/objectpath '([^']+)'/)[1];
    assert.deepEqual(menuEntries(bus, item, menuPath).map((e) => e.label), ['显示 Norvane', '退出 Norvane']);
  });

  it('activating the item brings back the window that was closed to the tray', async () => {
    await signIn(app, service);
    await app.evaluate('console', () => window.__NORVANE__.window.close());
    await waitFor(() => hidden(app, 'console'), 'the console hidden in the tray');
    activateItem(bus, item);
    // Shown again; keyboard focus is left out: without a window manager on the test's display nothing grants it reliably.
    await waitFor(() => app.evaluate('console', () => document.visibilityState === 'visible'), 'the console shown again');
    assert.equal(await hidden(app, 'login'), true, 'the login window stays hidden');
  });

  it('without a locale it writes its settings, tunnel files and UTF-8 log as with one', async () => {
    assert.equal(app.env.LANG, undefined);
    assert.deepEqual(Object.keys(app.env).filter((k) => /^LC_|^LANG/.test(k)), [], 'the program gets no locale at all');
    await app.invoke('console', 'app_prefs_set', { closeAction: 'quit' });
    assert.equal(JSON.parse(readFileSync(join(dirs.appConfig, 'prefs.json'), 'utf8')).closeAction, 'quit');
    await app.invoke('console', 'app_prefs_set', { closeAction: 'tray' });

    const tunnelId = '1004';
    await app.invoke('console', 'frpc_set_autostart', { tunnelId, on: true });
    assert.deepEqual(await app.invoke('console', 'frpc_autostart_list'), [tunnelId]);
    await app.invoke('console', 'frpc_sync', { tunnelId, baseUrl: API_URL });
    await waitFor(async () => (await app.invoke('console', 'frpc_status', { tunnelId })) === 'running', 'the tunnel running');
    assert.equal(readdirSync(join(dirs.appConfig, 'frpc')).filter((f) => f.endsWith('.toml')).length, 1, 'its configuration file');
    assert.ok((await app.invoke('console', 'frpc_log_tail', { tunnelId })).length > 0, 'its run log');

    const logFile = join(dirs.appLogs, 'Norvane.log');
    assert.ok(existsSync(logFile));
    const log = new TextDecoder('utf-8', { fatal: true }).decode(readFileSync(logFile));
    assert.match(log, /\[frpc\] sync 配置已落盘 tunnel=1004/);
    assert.match(app.output(), /\[frpc\] sync 配置已落盘 tunnel=1004/, 'the same line on standard output');
    await app.invoke('console', 'frpc_stop', { tunnelId });
  });

  it('its quit entry ends the program with code 0 and no agent left running', async () => {
    const state = await service.control('GET', '/__dev/state');
    const tunnelId = String(state.tunnels.find((t) => t.tunnel_id === 1004).tunnel_id);
    await app.invoke('console', 'frpc_sync', { tunnelId, baseUrl: API_URL });
    await waitFor(async () => (await app.invoke('console', 'frpc_status', { tunnelId })) === 'running', 'the tunnel running');
    const configFolder = join(app.dirs.appConfig, 'frpc');
    assert.equal(agentProcesses(configFolder).length, 1);

    clickMenuEntry(bus, item, '退出 Norvane');
    const { code, signal } = await Promise.race([
      app.exit,
      new Promise((_, reject) => setTimeout(() => reject(new Error('the program did not quit')), ms(15000)).unref()),
    ]);
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    await waitFor(() => agentProcesses(configFolder).length === 0, 'no agent process left', ms(5000));
  });
});

describe('without a tray host', () => {
  let app;
  after(() => app?.stop());

  it('closing minimises the window instead of hiding it, and a second launch brings it to the front', async () => {
    app = await startApp({ prefs: { hideOnStart: true, closeAction: 'tray' } });
    await waitFor(() => visibleWindows(app.display).length === 1, 'the window shown although hideOnStart asks for the tray');
    await app.evaluate('login', () => window.__NORVANE__.window.close());
    await waitFor(() => /没有系统托盘：关闭窗口改为最小化 login/.test(app.output()), 'the minimise log line');
    assert.equal(visibleWindows(app.display).length, 1, 'the window is still there, not hidden');
    await waitFor(() => hidden(app, 'login'), 'the minimised page suspended');
    const second = await app.launchAgain();
    assert.equal(second.code, 0);
    await waitFor(() => app.evaluate('login', () => document.visibilityState === 'visible'), 'the login window restored by a second launch');
  });
});
