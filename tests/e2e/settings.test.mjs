// The settings page in the real program: the agent diagnosis (a missing agent, and
// the real agent of a package made with it), the clear dialogs, keyboard use, the
// close-button choice, screenshots and axe-core.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { appEnv, signIn } from './lib/account.mjs';
import { seriousViolations } from './lib/axe.mjs';
import { makeDirs, ms, startApp, waitFor } from './lib/harness.mjs';
import { buildPackage, buildProgramFor, installPackage, realAgent } from './lib/install.mjs';
import { startService } from './lib/service.mjs';

const text = (app) => app.evaluate('console', () => document.body.innerText);
const rowText = (app, title) =>
  app.evaluate('console', (t) => document.querySelector(`[data-log-row="${t}"]`)?.innerText ?? '', title);

/** Title, description and value of the row titled `title`. */
const settingsRow = (app, title) =>
  app.evaluate('console', (t) => [...document.querySelectorAll('.nv-set-row')].find((r) => r.querySelector('.nv-set-title')?.innerText === t)?.innerText ?? '', title);

const scrollToEnd = (app, end = true) =>
  app.evaluate('console', (e) => {
    const box = document.querySelector('.nv-content-scroll');
    box.scrollTop = e ? box.scrollHeight : 0;
  }, end);

async function clickButton(app, within, label) {
  const page = await app.page('console');
  const handle = await page.evaluateHandle(
    (sel, l) => [...document.querySelectorAll(`${sel} button`)].find((b) => b.innerText.replace(/\s/g, '') === l),
    within,
    label,
  );
  // A DOM click: the dialog's opening animation can move the button under a mouse click.
  await handle.asElement().evaluate((b) => b.click());
}

// A picker by keyboard: the menu opens on the first key, and Enter goes only once the wanted choice is active.
async function chooseByKeyboard(app, page, label, choice) {
  const active = () =>
    app.evaluate('console', () => document.querySelector('.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option-active')?.innerText ?? '');
  await page.focus(`input[aria-label="${label}"]`);
  await page.keyboard.press('ArrowDown');
  await waitFor(async () => (await active()) !== '', `the menu of ${label} open`);
  await waitFor(async () => {
    if ((await active()) === choice) return true;
    await page.keyboard.press('ArrowDown');
    return false;
  }, `${choice} active`);
  await page.keyboard.press('Enter');
}

describe('settings page', () => {
  let service;
  let work;
  before(async () => {
    service = await startService();
    work = mkdtempSync(join(tmpdir(), 'nv-e2e-settings-'));
  });
  after(async () => {
    await service?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  it('diagnoses a missing agent, clears both log stores, works by keyboard, and "退出 Norvane" ends the program', async () => {
    const dirs = makeDirs();
    const installed = installPackage(dirs, buildPackage(join(work, 'a.tar.gz')));
    rmSync(join(installed.current, 'frpc'));
    const tunnelLogs = join(dirs.appLogs, 'tunnels');
    mkdirSync(tunnelLogs, { recursive: true });
    writeFileSync(join(tunnelLogs, '42.log'), 'x'.repeat(1536));

    const app = await startApp({ dirs, binary: installed.launcher, env: appEnv(service, dirs), prefs: { hideOnStart: false, closeAction: 'tray' } });
    try {
      await signIn(app, service);
      await app.evaluate('console', () => {
        location.hash = '#/settings';
      });
      await waitFor(async () => (await text(app)).includes('未就位'), 'the agent check');
      const page = await text(app);
      assert.match(page, /核心组件缺失或已损坏（可能被安全软件隔离），请重新安装 Norvane 修复/);
      assert.match(page, /Norvane for Linux · v2\.0\.5/);
      assert.match(await rowText(app, '隧道运行日志'), /1\.5 KB/);
      assert.deepEqual(await seriousViolations(app, 'console'), []);
      await app.screenshot('console', 'settings-light');
      await scrollToEnd(app);
      await app.screenshot('console', 'settings-light-end');
      await scrollToEnd(app, false);

      // The tunnel store: the dialog, then the folder is gone and both sizes are read again.
      await clickButton(app, '[data-log-row="隧道运行日志"]', '清空');
      await waitFor(() => app.evaluate('console', () => !!document.querySelector('.ant-modal-content')), 'the clear dialog');
      // The page behind the dialog's mask is dimmed on purpose.
      assert.deepEqual(await seriousViolations(app, 'console'), []);
      await app.screenshot('console', 'settings-clear-dialog');
      await clickButton(app, '.ant-modal-content', '清空');
      await waitFor(async () => /0 B/.test(await rowText(app, '隧道运行日志')), 'the tunnel size at 0 B');
      assert.equal(existsSync(tunnelLogs), false);

      await waitFor(() => app.evaluate('console', () => [...document.querySelectorAll('.ant-modal-wrap')].every((w) => w.style.display === 'none')), 'the dialog closed');
      const appLog = join(dirs.appLogs, 'Norvane.log');
      // New lines may follow at once; the first line gone shows the file was emptied.
      const firstLine = readFileSync(appLog, 'utf8').split('\n')[0];
      await clickButton(app, '[data-log-row="应用诊断日志"]', '清空');
      await waitFor(() => app.evaluate('console', () => document.body.innerText.includes('将清空 Norvane 自身的运行诊断日志')), 'the app log dialog');
      await clickButton(app, '.ant-modal-content', '清空');
      await waitFor(() => !readFileSync(appLog, 'utf8').includes(firstLine), 'the app log emptied');

      // Keyboard alone: the dark theme through the appearance picker.
      const console_ = await app.page('console');
      await chooseByKeyboard(app, console_, '外观', '深色模式');
      await waitFor(() => app.evaluate('console', () => document.documentElement.classList.contains('nv-dark')), 'the dark theme');
      await waitFor(() => app.evaluate('console', () => !document.querySelector('.ant-select-dropdown:not(.ant-select-dropdown-hidden)')), 'the menu closed');
      await waitFor(() => app.evaluate('console', () => !document.querySelector('.ant-message-notice')), 'the toasts gone', ms(15000));
      assert.deepEqual(await seriousViolations(app, 'console'), []);
      await app.screenshot('console', 'settings-dark');
      await scrollToEnd(app);
      await app.screenshot('console', 'settings-dark-end');

      // The close button's choice, then closing the window ends the program.
      await chooseByKeyboard(app, console_, '点击关闭按钮时', '退出 Norvane');
      await waitFor(async () => (await app.invoke('console', 'app_prefs_get')).closeAction === 'quit', 'closeAction saved');
      app.evaluate('console', () => window.__NORVANE__.window.close()).catch(() => {});
      const { code, signal } = await Promise.race([app.exit, new Promise((r) => setTimeout(() => r({ code: 'still running' }), ms(15000)).unref())]);
      assert.equal(signal ?? null, null);
      assert.equal(code, 0);
    } finally {
      await app.stop();
      rmSync(dirs.root, { recursive: true, force: true });
    }
  });

  it('a package with the real agent: its frpc -v from the installed tree, and the agent row healthy', async (t) => {
    const agent = realAgent();
    if (!agent) return t.skip('no real agent: no frpc in ../shared/frp/bin (NV_FRP_BIN names a folder holding it)');
    const version = execFileSync(agent, ['-v'], { encoding: 'utf8' }).trim();
    buildProgramFor(agent);
    const dirs = makeDirs();
    const installed = installPackage(dirs, buildPackage(join(work, 'real.tar.gz'), undefined, agent));
    assert.equal(execFileSync(join(installed.current, 'frpc'), ['-v'], { encoding: 'utf8' }).trim(), version);

    const app = await startApp({ dirs, binary: installed.launcher, env: appEnv(service, dirs), prefs: { hideOnStart: false, closeAction: 'tray' } });
    try {
      await signIn(app, service);
      await app.evaluate('console', () => {
        location.hash = '#/settings';
      });
      await waitFor(async () => (await settingsRow(app, '核心组件')).includes(`v${version}`), 'the agent check');
      const row = await settingsRow(app, '核心组件');
      assert.match(row, /frp for Linux/);
      assert.doesNotMatch(row, /异常|不符|未就位/);
      assert.deepEqual(await app.invoke('console', 'frpc_version'), { expected: version, actual: version });
    } finally {
      await app.stop();
      rmSync(dirs.root, { recursive: true, force: true });
    }
  });
});
