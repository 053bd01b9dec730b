// Self-update of a per-user installation: the stand-in publishes a signed package and
// the notice offers it on its own; a good package replaces the running program, a
// tampered one changes nothing.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { appEnv, hidden, signIn, visible } from './lib/account.mjs';
import { seriousViolations } from './lib/axe.mjs';
import { makeDirs, ms, startApp, waitFor } from './lib/harness.mjs';
import { buildPackage, installPackage } from './lib/install.mjs';
import { startService } from './lib/service.mjs';

const holdSession = join(import.meta.dirname, 'lib/installed-session.sh');
const A = '2.0.5';
const B = '2.0.6';
const NOTES = '## 新功能\n- 支持**自动更新**\n- 修复若干问题';

// The kit keeps a closed dialog in the page, hidden; only a shown one counts.
const dialogTitle = (app) =>
  app.evaluate('console', () => {
    const d = document.querySelector('.nv-upd-dialog');
    return d && d.closest('.ant-modal-wrap')?.style.display !== 'none' ? (d.querySelector('.ant-modal-title')?.innerText ?? '') : '';
  });
const dialogText = (app) => app.evaluate('console', () => document.querySelector('.nv-upd-dialog')?.innerText ?? '');

// A click during the dialog's zoom-in may miss its moving button.
async function clickDialogButton(app, label) {
  await waitFor(
    () =>
      app.evaluate('console', () => {
        const d = document.querySelector('.nv-upd-dialog');
        return d && !/appear|enter/.test(d.className);
      }),
    'the dialog in place',
  );
  const page = await app.page('console');
  const handle = await page.evaluateHandle(
    (l) => [...document.querySelectorAll('.nv-upd-dialog button')].find((b) => b.innerText.replace(/\s/g, '') === l),
    label,
  );
  await handle.asElement().click();
}

// Pids of programs running from one version folder. The launcher starts them through
// `current`, so only /proc/PID/exe names the folder (a zombie has none).
function programsFrom(folder) {
  const program = join(folder, 'norvane');
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === program;
      } catch {
        return false;
      }
    })
    .map(Number);
}

// The download's percentage while the total is known and not yet reached.
async function partlyDownloaded(app) {
  const percent = (await dialogText(app)).match(/· (\d+)%/);
  return percent !== null && Number(percent[1]) > 0 && Number(percent[1]) < 100;
}

// Programs started from the installation (a relaunch leaves the harness's process group).
function killInstalled(root) {
  try {
    execFileSync('pkill', ['-KILL', '-f', `${root}/`]);
  } catch {
    // none left
  }
}

describe('self-update of a per-user installation', () => {
  let service;
  let work;
  let packageA;
  let packageB;
  before(async () => {
    service = await startService();
    work = mkdtempSync(join(tmpdir(), 'nv-e2e-update-'));
    packageA = buildPackage(join(work, 'a.tar.gz'));
    packageB = buildPackage(join(work, 'b.tar.gz'), B);
  });
  after(async () => {
    await service?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  async function startInstalled() {
    const dirs = makeDirs();
    const installed = installPackage(dirs, packageA);
    const app = await startApp({
      dirs,
      binary: installed.launcher,
      wrap: [holdSession],
      env: { ...appEnv(service, dirs), NV_INSTALL_ROOT: installed.root },
      prefs: { hideOnStart: false, closeAction: 'tray' },
    });
    return { app, dirs, installed };
  }

  it('"更新并重启" downloads B with progress and relaunches as B, still signed in, with A kept', async () => {
    // Slowed per 64 KiB so that the progress can be seen.
    await service.control('POST', '/__dev/update/publish', {
      version: B,
      notes: NOTES,
      package_path: packageB,
      slow_ms: 10,
    });
    const { app, dirs, installed } = await startInstalled();
    try {
      assert.equal(await app.invoke('login', 'app_version'), A);
      await signIn(app, service);
      await waitFor(async () => (await dialogTitle(app)) === `发现新版本 v${B}`, 'the update dialog', ms(20000));
      const runningA = programsFrom(join(installed.root, A));
      assert.equal(runningA.length, 1);
      await clickDialogButton(app, '更新并重启');
      await waitFor(async () => (await dialogTitle(app)) === '正在下载更新', 'the download phase');
      await waitFor(() => partlyDownloaded(app), 'part of the package downloaded', ms(60000), 50);
      await app.screenshot('console', 'update-downloading');

      await waitFor(() => programsFrom(join(installed.root, B)).length === 1, 'B running', ms(120000));
      assert.deepEqual(programsFrom(join(installed.root, A)), [], 'A has ended');
      assert.equal(readlinkSync(installed.current), B);
      assert.equal(existsSync(join(installed.root, A, 'norvane')), true, "A's folder is kept");
      await app.reconnect();
      assert.equal(await app.invoke('console', 'app_version'), B);
      await waitFor(() => visible(app, 'console'), 'the console window in front', ms(30000));
      assert.equal(await hidden(app, 'login'), true);
      assert.equal(await app.invoke('console', 'has_session'), true);
      await waitFor(
        () => app.evaluate('console', () => document.querySelector('aside')?.innerText.includes('138****6688')),
        'the account in the sidebar',
      );
    } finally {
      await app.stop();
      killInstalled(installed.root);
      rmSync(dirs.root, { recursive: true, force: true });
    }
  });

  it('offers B about 3 s after the console opens; a tampered package ends in "更新失败" and A keeps running', async () => {
    await service.control('POST', '/__dev/update/publish', { version: B, notes: NOTES, package_path: packageB, variant: 'package_byte' });
    const { app, dirs, installed } = await startInstalled();
    try {
      assert.equal(await app.invoke('login', 'app_version'), A);
      await signIn(app, service);
      const opened = Date.now();
      await waitFor(async () => (await dialogTitle(app)) === `发现新版本 v${B}`, 'the update dialog', ms(20000));
      assert.ok(Date.now() - opened >= 2500, 'not before the first scheduled check');
      const html = await app.evaluate('console', () => document.querySelector('.nv-upd-notes').innerHTML);
      assert.match(html, /<strong>自动更新<\/strong>/);
      assert.equal((html.match(/<li>/g) || []).length, 2);
      assert.deepEqual(await seriousViolations(app, 'console'), []);
      await app.screenshot('console', 'update-confirm');
      // The settings entry carries the dot while the update waits.
      assert.equal(await app.evaluate('console', () => !!document.querySelector('.nv-nav-item .nv-update-dot')), true);
      await clickDialogButton(app, '更新并重启');
      await waitFor(async () => (await dialogTitle(app)) === '更新失败', 'the error phase', ms(60000));
      assert.match(await dialogText(app), /更新包签名校验失败：签名与更新包内容不符/);
      assert.deepEqual(await seriousViolations(app, 'console'), []);
      await app.screenshot('console', 'update-error');
      assert.equal(app.alive(), true);
      assert.equal(await app.invoke('console', 'app_version'), A);
      assert.equal(readlinkSync(installed.current), A);
      assert.equal(existsSync(join(installed.root, B)), false);
      // "关闭" keeps the update pending; the dialog can be opened again from settings.
      await clickDialogButton(app, '关闭');
      await waitFor(async () => (await dialogTitle(app)) === '', 'the dialog closed');
      assert.equal(await app.evaluate('console', () => !!document.querySelector('.nv-nav-item .nv-update-dot')), true);
    } finally {
      await app.stop();
      killInstalled(installed.root);
      rmSync(dirs.root, { recursive: true, force: true });
    }
  });
});
