// The tunnel detail page in the real program against the stand-in service and
// the stand-in agent: start from the header, the run-log panel (kept tail, then
// live lines), live port states and the running clock; the settings drawer with
// rename and migrate (the drawer stays open, both then seen in the tunnels list),
// log clearing and delete; screenshots in both themes, axe-core and keyboard use.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startSignedIn, tearDown } from './lib/account.mjs';
import { seriousViolations } from './lib/axe.mjs';
import { echoServer } from './lib/echo.mjs';
import { ms, sleep, waitFor } from './lib/harness.mjs';
import { API_URL, startService } from './lib/service.mjs';
import { pointer, visibleWindows, windowGeometry } from './lib/x11.mjs';

describe('the tunnel detail page', () => {
  let service;
  let app;
  let dirs;
  let echo;
  let page;
  const TUNNEL = 1004; // 游戏服: one TCP port, on a node without UDP, no traffic yet
  const id = String(TUNNEL);

  const inPage = (fn, ...args) => app.evaluate('console', fn, ...args);
  const bodyText = (sel = 'body') => inPage((s) => document.querySelector(s)?.innerText ?? '', sel);
  const logRows = () => inPage(() => [...document.querySelectorAll('.nv-log-row')].map((r) => r.innerText.replace(/\s+/g, ' ').trim()));
  const seenToast = (text) =>
    waitFor(() => inPage((t) => [...document.querySelectorAll('.ant-message-notice')].some((n) => n.textContent.includes(t)), text), `the toast "${text}"`);
  const isDark = () => inPage(() => document.documentElement.classList.contains('nv-dark'));
  const setTheme = async (dark) => {
    await app.evaluate('login', (v) => localStorage.setItem('nv-theme', v), dark ? 'dark' : 'light');
    await waitFor(async () => (await isDark()) === dark, `the console ${dark ? 'dark' : 'light'}`);
    await sleep(ms(400));
  };
  /** Screenshots in both themes and axe-core in both; back to light afterwards. */
  const lookAt = async (name) => {
    // The pointer off every control, so nothing shows its hover state.
    await page.mouse.move(2, 700);
    // A toast fading out would be measured half transparent.
    await waitFor(() => inPage(() => !document.querySelector('.ant-message-notice')), 'the toasts gone', ms(10000));
    for (const dark of [false, true]) {
      await setTheme(dark);
      await app.screenshot('console', `detail-${name}-${dark ? 'dark' : 'light'}`);
      assert.deepEqual(await seriousViolations(app, 'console'), [], `${name} ${dark ? 'dark' : 'light'}`);
    }
    await setTheme(false);
  };
  const noDialog = () =>
    waitFor(
      () => inPage(() => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none')),
      'no dialog open',
    );
  const openDrawer = async () => {
    await noDialog();
    await page.click('button[aria-label="隧道设置"]');
    await page.waitForSelector('.nv-set-drawer .nv-set-row', { visible: true });
  };
  // A closed dialog's wrap covers the page until its closing animation ends, and a
  // click before then lands on the wrap instead of the drawer behind it.
  const backInOpenDrawer = async () => {
    await noDialog();
    assert.ok(await inPage(() => !!document.querySelector('.nv-set-drawer.ant-drawer-open')), 'the drawer stayed open');
  };
  const clickButton = (text) => page.locator(`button::-p-text(${text})`).click();
  const serviceTunnel = async () => (await service.control('GET', '/__dev/state')).tunnels.find((t) => t.tunnel_id === TUNNEL);
  const logFiles = () => {
    const dir = join(dirs.appLogs, 'tunnels');
    // Only this tunnel has run, so every file there is one of its run logs.
    return existsSync(dir) ? readdirSync(dir).map((f) => statSync(join(dir, f)).size) : [];
  };

  before(async () => {
    service = await startService();
    const t = (await service.control('GET', '/__dev/state')).tunnels.find((x) => x.tunnel_id === TUNNEL);
    echo = await echoServer(t.proxy_info[0].local_port);
    ({ dirs, app, page } = await startSignedIn(service));
    // An earlier run leaves lines in the run log: the panel's tail.
    await app.invoke('console', 'frpc_sync', { tunnelId: id, baseUrl: API_URL });
    await waitFor(async () => (await app.invoke('console', 'frpc_status', { tunnelId: id })) === 'running', 'the first run');
    await app.invoke('console', 'frpc_stop', { tunnelId: id });
    await waitFor(async () => (await app.invoke('console', 'frpc_status', { tunnelId: id })) === 'stopped', 'the first run stopped');
  });
  after(async () => {
    echo?.close();
    await tearDown({ app, service, dirs });
  });

  it('a route id the service does not know shows the missing-tunnel page', async () => {
    await inPage(() => (location.hash = '#/tunnels/999999'));
    await waitFor(async () => (await bodyText('.nv-page')).includes('隧道不存在或已被删除。'), 'the missing-tunnel text');
    assert.ok((await bodyText('.nv-page-header')).includes('隧道详情'));
  });

  it('starts from the header: the kept tail, then live lines, the port online and a running clock', async () => {
    await inPage((tid) => (location.hash = `#/tunnels/${tid}`), id);
    await waitFor(async () => (await bodyText('.nv-page-header')).includes('隧道启动'), 'the start button');
    const header = await bodyText('.nv-page-header');
    assert.match(header, /游戏服/);
    assert.match(header, /已停止 · 共 1 条映射/);
    assert.match(await bodyText('.nv-td-traffic'), /今日转发\s*0\s*B[\s\S]*近 7 天累计\s*0 B/);

    const tail = await waitFor(async () => {
      const rows = await logRows();
      return rows.length > 0 && rows;
    }, 'the kept tail in the panel');
    const logins = (rows) => rows.filter((r) => r.includes('login to server success')).length;
    assert.equal(logins(tail), 1, tail.join('\n'));
    for (const r of tail) {
      assert.doesNotMatch(r, /\u001b|\[\d;\d+m|\.go:\d+|\[[0-9a-f]{16}\] /, `cleaned: ${r}`);
      assert.doesNotMatch(r, /\d{4}[-/]\d{2}[-/]\d{2}/, `no agent stamp: ${r}`);
    }
    assert.match(tail.find((r) => r.includes('login to server success')), /^\d{2}:\d{2}:\d{2} (INFO|OK) login to server success/);

    await clickButton('隧道启动');
    await seenToast('已发送启动指令');
    await waitFor(async () => logins(await logRows()) === 2, 'the live login line after the tail', ms(30000));
    const rows = await logRows();
    assert.deepEqual(rows.slice(0, tail.length), tail, 'the tail stays first');
    await waitFor(async () => (await bodyText('.nv-td-ports')).includes('在线'), 'the port online', ms(30000));
    await waitFor(async () => /已连接 · 1 条映射（1 在线）/.test(await bodyText('.nv-page-header')), 'the header connected');
    assert.ok((await bodyText('.nv-page-header')).includes('隧道停止'));

    const clock = () => inPage(() => document.querySelector('.nv-td-roll')?.getAttribute('aria-label'));
    const first = await waitFor(async () => {
      const c = await clock();
      return c && c !== '00:00:00' && c;
    }, 'the clock running');
    await waitFor(async () => (await clock()) !== first, 'the clock ticking', ms(5000));
    assert.match(await bodyText('.nv-td-chain'), /本机 ·\s*活跃[\s\S]*节点 ·\s*在线[\s\S]*公网 ·\s*可达/);
    await waitFor(async () => /\d+ ms|N\/A/.test(await bodyText('.nv-td-chain')), 'the latency probe done');
    await lookAt('running');
  });

  it('copies the touched lines in plain form, and goes full size by keyboard and back with Escape', async () => {
    const copied = await inPage(async () => {
      const rows = document.querySelectorAll('.nv-log-row');
      const range = document.createRange();
      range.setStart(rows[0].querySelector('.nv-log-msg').firstChild, 2);
      range.setEnd(rows[1].querySelector('.nv-log-msg').firstChild, 3);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      let data = null;
      document.addEventListener('copy', (e) => setTimeout(() => (data = e.defaultPrevented), 0), { once: true });
      document.execCommand('copy');
      await new Promise((r) => setTimeout(r, 50));
      getSelection().removeAllRanges();
      return data;
    });
    assert.equal(copied, true, 'the panel writes the plain form itself');

    await page.focus('.nv-log-tool');
    await page.keyboard.press('Enter');
    await waitFor(() => inPage(() => !!document.querySelector('.nv-log.is-full')), 'the panel full size');
    await sleep(ms(500));
    const covers = await inPage(() => {
      const p = document.querySelector('.nv-log').getBoundingClientRect();
      const body = document.querySelector('.nv-td-body');
      const a = body.getBoundingClientRect();
      const cs = getComputedStyle(body);
      const inner = a.width - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
      return Math.abs(p.width - inner) <= 1 && Math.abs(p.top - a.top) <= 1 && p.height > 400;
    });
    assert.ok(covers, 'the panel covers the work area');
    await lookAt('log-full');
    await page.keyboard.press('Escape');
    await waitFor(() => inPage(() => !document.querySelector('.nv-log.is-full')), 'the panel back in place');
  });

  it('stops from the header', async () => {
    await clickButton('隧道停止');
    await seenToast('已发送停止指令');
    await waitFor(async () => (await bodyText('.nv-page-header')).includes('隧道启动'), 'the start button again', ms(20000));
    await waitFor(async () => (await bodyText('.nv-td-ports')).includes('离线'), 'the port offline');
  });

  it('a double-click on "隧道启动" starts once and does not press the "隧道停止" that takes its place', async () => {
    await waitFor(() => inPage(() => !document.querySelector('.ant-message-notice')), 'the toasts gone', ms(10000));
    const box = await inPage(() => {
      const b = [...document.querySelectorAll('.nv-page-header button')].find((x) => x.innerText.includes('隧道启动'));
      const r = b.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    const [win] = visibleWindows(app.display);
    const at = windowGeometry(app.display, win);
    // Real X clicks, so the system itself counts the second one as a double-click's.
    pointer.moveTo(app.display, at.x + box.x, at.y + box.y);
    execFileSync('xdotool', ['click', '--repeat', '2', '--delay', '70', '1'], { env: { ...process.env, DISPLAY: app.display } });
    await seenToast('已发送启动指令');
    await sleep(ms(600));
    const toasts = await inPage(() => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent));
    assert.deepEqual(toasts, ['已发送启动指令'], 'one start sent, and no stop');
    await waitFor(async () => (await app.invoke('console', 'frpc_status', { tunnelId: id })) === 'running', 'running', ms(30000));
    await sleep(ms(1000));
    assert.equal(await app.invoke('console', 'frpc_status', { tunnelId: id }), 'running', 'still running');
    await page.mouse.move(2, 700);
    await clickButton('隧道停止');
    await waitFor(async () => (await bodyText('.nv-page-header')).includes('隧道启动'), 'stopped again', ms(20000));
  });

  it('a reload whose detail call fails keeps the page and the open drawer', async () => {
    await openDrawer();
    await service.control('POST', '/__dev/scenario', { fail: { '/user/tunnel/detail': 500 } });
    try {
      await page.locator('.nv-set-drawer button::-p-text(刷新)').click();
      await seenToast('已刷新状态');
      await waitFor(async () => (await service.control('GET', '/__dev/requests?path=/user/tunnel/detail')).some((r) => r.status === 500), 'the failed detail call');
      await sleep(ms(500));
      assert.ok(!(await bodyText('.nv-page')).includes('隧道不存在或已被删除。'), 'not the missing-tunnel page');
      assert.match(await bodyText('.nv-page-header'), /游戏服/);
      assert.ok(await inPage(() => !!document.querySelector('.nv-set-drawer.ant-drawer-open')), 'the drawer stayed open');
    } finally {
      await service.control('POST', '/__dev/scenario', { fail: null });
    }
    await page.keyboard.press('Escape');
    await waitFor(() => inPage(() => !document.querySelector('.nv-set-drawer.ant-drawer-open')), 'the drawer closed');
  });

  it('the drawer by keyboard: clearing the logs empties the panel and the run-log files', async () => {
    await page.focus('button[aria-label="隧道设置"]');
    await page.keyboard.press('Enter');
    await waitFor(async () => /当前占用[\s\S]*\d+(\.\d)? (B|KB|MB)/.test(await bodyText('.nv-set-drawer')), 'the log size');
    assert.ok(logFiles().some((s) => s > 0), 'the run log has lines before');
    await lookAt('drawer');

    await clickButton('立即清理');
    await seenToast('已清理该隧道日志');
    await waitFor(async () => (await bodyText('.nv-set-drawer')).includes('0 B'), 'the size 0 B');
    await waitFor(async () => (await logRows()).length === 0, 'the panel empty');
    assert.ok((await bodyText('.nv-log')).includes('暂无运行日志'));
    assert.ok(logFiles().every((s) => s === 0), `run-log files empty: ${logFiles()}`);
    assert.equal(await app.invoke('console', 'frpc_log_size', { tunnelId: id }), 0);
  });

  it('renames through the drawer: a 13-character name is refused in the dialog, a good one reaches the list', async () => {
    await page.focus('.nv-set-row[role="button"]');
    await page.keyboard.press('Enter');
    const input = 'input[placeholder="隧道名称"]';
    await page.waitForSelector(input, { visible: true });
    await sleep(ms(300));
    await lookAt('rename');
    await service.control('DELETE', '/__dev/requests');
    await page.click(input, { clickCount: 3 });
    await page.keyboard.type('一二三四五六七八九十一二三');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await bodyText('.nv-dlg')).includes('最多 12 字'), 'the length message');
    assert.deepEqual(await service.control('GET', '/__dev/requests?path=/user/tunnel'), [], 'nothing sent');

    await page.click(input, { clickCount: 3 });
    await page.keyboard.type('我的世界');
    await page.keyboard.press('Enter');
    await seenToast('已重命名');
    await waitFor(async () => (await bodyText('.nv-page-header')).includes('我的世界'), 'the new name in the header');
    assert.equal((await serviceTunnel()).name, '我的世界');
  });

  it('migrates through the drawer: the current and offline nodes cannot be chosen', async () => {
    await backInOpenDrawer();
    await page.locator('.nv-set-row::-p-text(接入节点)').click();
    await waitFor(() => inPage(() => document.querySelectorAll('.nv-td-node').length > 0), 'the node list', ms(45000));
    await sleep(ms(300));
    const rows = await inPage(() =>
      [...document.querySelectorAll('.nv-td-node')].map((n) => ({ text: n.innerText.replace(/\s+/g, ' '), disabled: n.getAttribute('aria-disabled') === 'true' })),
    );
    assert.ok(rows.find((r) => r.text.includes('北京多线')).text.includes('当前'));
    assert.ok(rows.find((r) => r.text.includes('北京多线')).disabled);
    assert.ok(rows.find((r) => r.text.includes('深圳联通')).disabled);
    assert.ok(await inPage(() => [...document.querySelectorAll('.nv-dlg button')].find((b) => b.innerText.includes('确认迁移')).disabled));
    await lookAt('migrate');

    await page.locator('.nv-td-node::-p-text(杭州 BGP)').click();
    assert.match(await bodyText('.nv-dlg-footer'), /迁移到 杭州 BGP/);
    await clickButton('确认迁移');
    await seenToast('已迁移节点');
    await waitFor(async () => (await bodyText('.nv-td-chain')).includes('杭州 BGP'), 'the new node on the page');
    const after = await serviceTunnel();
    assert.equal(after.node_info.name, '杭州 BGP');
  });

  it('repairs after its confirmation and shows the restart confirmation', async () => {
    await backInOpenDrawer();
    await page.locator('.nv-set-row::-p-text(修复隧道)').click();
    await page.waitForSelector('.nv-dlg .ant-modal-content', { visible: true });
    await sleep(ms(300));
    await lookAt('repair');
    await page.locator('.nv-dlg-footer button::-p-text(修复)').click();
    await seenToast('修复成功');
    await waitFor(() => inPage(() => !document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .nv-dlg-body')), 'the repair dialog closed');

    await openDrawer();
    await page.locator('.nv-set-row::-p-text(重启隧道)').click();
    await waitFor(async () => (await bodyText('body')).includes('重启会重新加载最新配置'), 'the restart confirmation');
    await sleep(ms(300));
    await lookAt('restart');
    await page.locator('.nv-dlg-footer button::-p-text(取消)').click();
    await noDialog();
  });

  it('the tunnels list shows the new name on the new node, and its row leads back', async () => {
    await page.click('.nv-td-back');
    const node = await waitFor(
      () =>
        inPage(() => {
          const name = [...document.querySelectorAll('.nv-tunnel-name')].find((n) => n.textContent === '我的世界');
          return name?.closest('tr, article').querySelector('.nv-tunnel-node').textContent ?? false;
        }),
      'the renamed tunnel in the list',
    );
    assert.match(node, /^杭州 BGP/);
    assert.ok(!(await bodyText('.nv-page')).includes('游戏服'), 'the old name is gone');
    await page.click('button[aria-label="查看详情：我的世界"]');
    await waitFor(async () => (await bodyText('.nv-page-header')).includes('我的世界'), 'the detail page again');
  });

  it('deletes through the drawer and lands on the tunnels list without it', async () => {
    await openDrawer();
    await page.locator('.nv-set-row::-p-text(删除隧道)').click();
    await waitFor(async () => (await bodyText('body')).includes('删除隧道“我的世界”？'), 'the delete dialog');
    assert.match(await bodyText('.nv-dlg'), /隧道及其 1 条端口映射将被一并删除，此操作无法恢复。/);
    await sleep(ms(300));
    await lookAt('delete');
    await page.locator('.nv-dlg-footer button::-p-text(删除)').click();
    await seenToast('隧道已删除');
    await waitFor(() => inPage(() => location.hash === '#/tunnels'), 'the tunnels route');
    const gone = await serviceTunnel();
    assert.ok(!gone || gone.status === -1, 'the service has deleted it');
    await waitFor(async () => (await bodyText('.nv-page')).includes('家里NAS'), 'the tunnels list');
    assert.ok(!(await bodyText('.nv-page')).includes('我的世界'), 'the list no longer shows it');
  });
});
