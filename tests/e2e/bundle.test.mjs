// The diagnostic bundle from the settings page in the real program: the row, the
// native save dialog answered with real keys, the progress, the .zip with every
// part and no credential in any byte of it or of its unpacked entries, and a full
// disk (a tiny tmpfs) that leaves nothing behind. Screenshots and axe-core.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { issuedKeys, startSignedIn, tearDown } from './lib/account.mjs';
import { seriousViolations } from './lib/axe.mjs';
import { setTheme, shootBoth } from './lib/console.mjs';
import { echoServer } from './lib/echo.mjs';
import { ms, waitFor } from './lib/harness.mjs';
import { API_URL, SEED_KEY, startService } from './lib/service.mjs';

const ROW = '[data-task-row="导出诊断包"]';
const rowText = (app) => app.evaluate('console', (s) => document.querySelector(s)?.innerText ?? '', ROW);
const stem = (tunnelId) => createHash('sha256').update(tunnelId).digest('hex').slice(0, 16);

function xdotool(display, args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: ms(20000) });
}

/** Clicks the row's button, then answers the shell's save dialog with `path`, as a user types it. */
async function exportTo(app, path) {
  await app.evaluate('console', (s) => document.querySelector(`${s} button`).click(), ROW);
  const [dialog] = xdotool(app.display, ['search', '--sync', '--onlyvisible', '--name', '^导出诊断包$']).split('\n').filter(Boolean);
  xdotool(app.display, ['windowfocus', '--sync', dialog]);
  // The name field has the focus and the suggested name; a full path replaces it.
  xdotool(app.display, ['key', '--clearmodifiers', 'ctrl+a']);
  xdotool(app.display, ['type', '--clearmodifiers', '--delay', '10', path]);
  xdotool(app.display, ['key', '--clearmodifiers', 'Return']);
}

const unzip = (args) => execFileSync('unzip', args, { encoding: 'latin1', maxBuffer: 64 << 20 });

describe('the diagnostic bundle', () => {
  let service;
  let echo;
  let app;
  let dirs;
  let work;
  let tight;
  let secrets;
  const tunnelId = '1004';

  before(async () => {
    service = await startService();
    const state = await service.control('GET', '/__dev/state');
    const tunnel = state.tunnels.find((t) => String(t.tunnel_id) === tunnelId);
    echo = await echoServer(tunnel.proxy_info[0].local_port);
    ({ dirs, app } = await startSignedIn(service));
    work = mkdtempSync(join(tmpdir(), 'nv-e2e-bundle-'));
    const [key] = await issuedKeys(service, SEED_KEY);
    secrets = { token: tunnel.token, key, phone: '13812346688' };
    assert.ok(secrets.token && secrets.key);

    await app.invoke('console', 'frpc_sync', { tunnelId, baseUrl: API_URL });
    await waitFor(async () => (await app.invoke('console', 'frpc_status', { tunnelId })) === 'running', 'the tunnel running', ms(30000));
    // Where the agent or the service might have printed a credential: both kinds of log.
    const runLog = join(dirs.appLogs, 'tunnels', `${stem(tunnelId)}.log`);
    appendFileSync(runLog, `${Date.now()}\tW\tagent echoed token ${secrets.token} and ${secrets.key}\n`);
    appendFileSync(join(dirs.appLogs, 'Norvane.log'), `2026-12-13 [warn] [app] key ${secrets.key} for ${secrets.phone} token=${secrets.token}\n`);
  });
  after(async () => {
    echo?.close();
    if (tight) execFileSync('umount', [tight]);
    await tearDown({ app, service, dirs });
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('writes every part through the save dialog, masked in every byte', async () => {
    await app.evaluate('console', () => {
      location.hash = '#/settings';
    });
    await waitFor(async () => (await rowText(app)).includes('密钥、令牌、密码与手机号已隐去'), 'the bundle row');
    await app.evaluate('console', (s) => document.querySelector(s).scrollIntoView({ block: 'center' }), ROW);
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    await shootBoth(app, 'settings-bundle-idle');

    // Large run logs (24 MB) keep the export at work for some seconds, several times what
    // the two screenshots of it take.
    const busyLogs = join(dirs.appLogs, 'tunnels');
    const lines = () => randomBytes(1 << 20).toString('hex').replace(/.{100}/g, '$&\n');
    for (let i = 0; i < 12; i++) writeFileSync(join(busyLogs, `busy${i}.log`), lines());
    const target = join(work, 'out', 'bundle.zip');
    mkdirSync(join(work, 'out'));
    await exportTo(app, target);
    await waitFor(async () => /%/.test(await rowText(app)), 'the export at work');
    const progress = await app.evaluate('console', (s) => document.querySelector(`${s} [role="progressbar"]`)?.getAttribute('aria-valuenow') ?? null, ROW);
    assert.notEqual(progress, null, 'a progress bar while it is written');
    await app.screenshot('console', 'settings-bundle-writing-light');
    await setTheme(app, 'dark');
    await app.screenshot('console', 'settings-bundle-writing-dark');
    await setTheme(app, 'light');

    await waitFor(async () => (await rowText(app)).includes('已导出'), 'the export done', ms(60000));
    assert.match(await rowText(app), new RegExp(`已导出（[0-9.]+ (KB|MB)）：${target}`));
    assert.deepEqual(readdirSync(join(work, 'out')), ['bundle.zip'], 'no temporary file left beside it');
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    await shootBoth(app, 'settings-bundle-done');

    assert.match(unzip(['-t', target]), /No errors detected/);
    const names = unzip(['-Z1', target]).split('\n').filter(Boolean);
    for (const part of [
      'logs/Norvane.log',
      `tunnels/${stem(tunnelId)}.log`,
      `configs/${stem(tunnelId)}.toml`,
      'prefs.json',
      'versions.json',
      'agent.json',
      'tunnels.json',
    ])
      assert.ok(names.includes(part), `${part} in ${names.join(', ')}`);

    const tunnels = JSON.parse(unzip(['-p', target, 'tunnels.json']));
    const listed = tunnels.find((t) => t.tunnelId === tunnelId);
    assert.equal(listed.status, 'running');
    assert.ok(Object.keys(listed.proxies).length > 0, 'its proxies');
    const versions = JSON.parse(unzip(['-p', target, 'versions.json']));
    assert.equal(versions.program, '2.0.5');
    assert.match(versions.toolkit, /^Qt 6\./);
    assert.ok(versions.agent, 'the agent answered its version');
    assert.match(unzip(['-p', target, `configs/${stem(tunnelId)}.toml`]), /auth\.token = "\*\*\*\*\*\*"/);
    assert.match(unzip(['-p', target, 'logs/Norvane.log']), /138\*\*\*\*6688/);

    const whole = readFileSync(target, 'latin1');
    for (const [what, secret] of Object.entries(secrets)) {
      assert.equal(whole.includes(secret), false, `${what} in the archive's bytes`);
      for (const name of names) assert.equal(unzip(['-p', target, name]).includes(secret), false, `${what} in ${name}`);
    }
    for (let i = 0; i < 12; i++) rmSync(join(busyLogs, `busy${i}.log`));
  });

  it('says a full disk in Chinese and leaves nothing in the folder', async () => {
    tight = join(work, 'tight');
    mkdirSync(tight);
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', tight]);
    // Incompressible, so the bundle cannot fit.
    writeFileSync(join(dirs.appLogs, 'tunnels', 'noise.log'), randomBytes(256 << 10).toString('base64') + '\n');
    await exportTo(app, join(tight, 'bundle.zip'));
    await waitFor(async () => (await rowText(app)).includes('导出诊断包失败：磁盘空间不足'), 'the full disk named');
    assert.deepEqual(readdirSync(tight), []);
    assert.equal(existsSync(join(tight, 'bundle.zip')), false);
    await waitFor(() => app.evaluate('console', () => !document.querySelector('.ant-message-notice')), 'the toasts gone', ms(15000));
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    await shootBoth(app, 'settings-bundle-failed');
    await setTheme(app, 'light');
  });
});
