// The tunnels page in the real program against the stand-in service: the list
// and its views, creating a tunnel through the dialog (refused first, then
// accepted), running it through the runtime layer with real TCP through its
// public port, the gates, and the page and dialogs by keyboard, with
// screenshots and axe checks along the way.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { seriousViolations } from './lib/axe.mjs';
import { dialogText, shootBoth, toastText } from './lib/console.mjs';
import { echoServer, roundTrip } from './lib/echo.mjs';
import { startSignedIn, tearDown } from './lib/account.mjs';
import { ms, sleep, waitFor } from './lib/harness.mjs';
import { API_URL, SEED_KEY, startService } from './lib/service.mjs';

const LOCAL_PORT = 18765;

const text = (app, selector = 'body') => app.evaluate('console', (s) => document.querySelector(s)?.innerText ?? '', selector);

/** The tag and accessible label of the focused element. */
const focused = (app) =>
  app.evaluate('console', () => {
    const el = document.activeElement;
    const label = el?.getAttribute('aria-label') || el?.getAttribute('placeholder') || el?.textContent?.trim() || '';
    return `${el?.tagName.toLowerCase()}:${label}`;
  });

async function goTunnels(app) {
  await app.evaluate('console', () => {
    location.hash = `#/tunnels?at=${Date.now()}`;
  });
  // The old page stays on screen until the navigation starts, and a slow loader shows a spinner:
  // wait for the new page's own content.
  await sleep(ms(300));
  await waitFor(
    () =>
      app.evaluate(
        'console',
        () =>
          document.querySelector('.nv-page-title')?.innerText === '隧道' &&
          !!document.querySelector('.nv-tunnels-toolbar, .nv-tunnels-empty') &&
          !document.querySelector('.nv-content .ant-spin-spinning'),
      ),
    'the tunnels page',
    ms(45000),
  );
}

describe('the tunnels page', () => {
  let service;
  let dirs;
  let app;
  let page;
  let echo;
  let created;

  before(async () => {
    service = await startService();
    echo = await echoServer(LOCAL_PORT);
    ({ dirs, app, page } = await startSignedIn(service));
    await goTunnels(app);
  });
  after(async () => {
    echo?.close();
    await tearDown({ app, service, dirs });
  });

  it('lists the tunnels in a table and in cards, and the view survives a reload', async () => {
    const table = await waitFor(async () => {
      const t = await text(app, '.nv-tunnel-table-wrap');
      return t.includes('违规测试') && t;
    }, 'the table');
    for (const s of ['家里NAS', '远程桌面', '开发机', '游戏服', '已封禁', '显示 5 / 5 条隧道']) assert.ok(table.includes(s), `"${s}" in the table`);
    assert.ok(!table.includes('旧隧道'), 'a deleted tunnel appears nowhere');
    assert.match(await text(app, '.nv-page-subtitle'), /^0 条在线 · 共 5 条$/);
    assert.match(await text(app, '.nv-tunnels-toolbar'), /全部 5[\s\S]*在线 0[\s\S]*离线 5/);

    // A public address finds its tunnel; the counts stay.
    await page.type('.nv-tunnels-search input', 'tun.norvane');
    await waitFor(async () => (await text(app, '.nv-tunnel-table-foot')).includes('显示 1 / 5'), 'one row kept');
    assert.ok((await text(app, '.nv-tunnel-table tbody')).includes('家里NAS'));
    assert.match(await text(app, '.nv-tunnels-toolbar'), /全部 5/);
    await page.click('.nv-tunnels-search .ant-input-clear-icon');

    await shootBoth(app, 'tunnels-table');
    assert.deepEqual(await seriousViolations(app, 'console'), []);

    await page.click('button[aria-label="卡片视图"]');
    await waitFor(() => app.evaluate('console', () => document.querySelectorAll('.nv-tunnel-card').length === 5), 'five cards');
    assert.equal(await app.evaluate('console', () => localStorage.getItem('nv.tunnels.view')), '"cards"');
    await shootBoth(app, 'tunnels-cards');
    assert.deepEqual(await seriousViolations(app, 'console'), []);

    await page.reload({ waitUntil: 'load' });
    await goTunnels(app);
    await waitFor(() => app.evaluate('console', () => document.querySelectorAll('.nv-tunnel-card').length === 5), 'the cards after a reload');
    await page.click('button[aria-label="表格视图"]');
  });

  it('a refused creation keeps the dialog and what was typed; a good one adds the tunnel', async () => {
    await page.click('.nv-tunnels-toolbar .ant-btn-primary');
    await waitFor(async () => (await dialogText(app)).includes('创建隧道'), 'the creation dialog');
    // Keyboard alone: the name field has the focus; Tab walks the form in reading order.
    await waitFor(async () => (await focused(app)) === 'input:如 homelab', 'focus in the name field');
    await page.keyboard.type('e2e隧道');
    await page.keyboard.press('Tab');
    assert.match(await focused(app), /^button:TCP/);
    await page.keyboard.press('Tab');
    assert.equal(await focused(app), 'input:127.0.0.1');
    await page.keyboard.press('Tab');
    assert.match(await focused(app), /传输协议/);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await focused(app), 'input:127.0.0.1');

    // Enter on an incomplete form: the dialog stays and names the fields.
    await page.keyboard.press('Enter');
    await waitFor(async () => (await dialogText(app)).includes('请填本地端口'), 'the missing port named');
    assert.ok((await toastText(app)).includes('请完善隧道名称与端口必填项'));

    await page.type('input[id$="-local_port"]', String(LOCAL_PORT));
    // Second entry: HTTP with a sub-domain on the system domain.
    await page.click('.nv-create-form .nv-port-add');
    await waitFor(() => app.evaluate('console', () => document.querySelectorAll('.nv-port-card').length === 2), 'a second card');
    assert.ok((await dialogText(app)).includes('添加新端口 （2 / 20）'));
    await page.evaluate(() => [...document.querySelectorAll('.nv-port-card.is-open .ant-segmented-item')].find((i) => i.innerText === 'HTTP').click());
    const second = '.nv-port-card.is-open';
    await page.waitForSelector(`${second} input[id$="-sub_domain"]`);
    await page.type(`${second} input[id$="-sub_domain"]`, 'e2e-web');
    await page.type(`${second} input[id$="-local_port"]`, '18766');
    await page.click(`${second} .ant-select`);
    await page.keyboard.type('tun.norvane');
    await page.keyboard.press('Enter');
    await waitFor(() => app.evaluate('console', (s) => document.querySelector(`${s} .ant-select-selection-item`)?.innerText === 'tun.norvane.localhost（系统域名）', second), 'the domain chosen');

    // Leave the drop-down: while it is open the kit draws the chosen item faded.
    await page.focus('#nv-create-name');
    await waitFor(() => app.evaluate('console', () => !document.querySelector('.ant-select-open')), 'the drop-down closed');
    // A node above the plan's tier: the service refuses and the dialog keeps everything.
    await page.evaluate(() => [...document.querySelectorAll('.nv-node-row')].find((b) => b.innerText.includes('香港 CN2')).click());
    await waitFor(async () => (await dialogText(app)).includes('已选'), 'the node chosen');
    await shootBoth(app, 'tunnels-create-dialog');
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    await page.focus('#nv-create-name');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await toastText(app)).includes('请升级套餐'), "the service's refusal");
    assert.ok((await dialogText(app)).includes('创建隧道'), 'the dialog stays open');
    assert.equal(await page.$eval('#nv-create-name', (i) => i.value), 'e2e隧道');

    await page.evaluate(() => document.querySelector('.nv-node-row.is-auto').click());
    await page.focus('#nv-create-name');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await toastText(app)).includes('隧道创建成功'), 'the success toast');
    await waitFor(async () => (await dialogText(app)) === '', 'the dialog closed');
    await waitFor(async () => (await text(app, '.nv-tunnel-table')).includes('e2e隧道'), 'the new tunnel listed');

    const state = await service.control('GET', '/__dev/state');
    created = state.tunnels.find((t) => t.name === 'e2e隧道');
    assert.ok(created, 'the service holds the tunnel');
    const ports = created.proxy_info.map((p) => [p.protocol, p.local_port, p.domain || '']);
    assert.deepEqual(ports, [
      ['tcp', LOCAL_PORT, ''],
      ['http', 18766, 'e2e-web.tun.norvane.localhost'],
    ]);
    assert.ok(created.proxy_info[0].remote_port > 0, 'the node assigned a remote port');
  });

  it('runs the created tunnel through the start routine: running in the list, TCP through its public port, stopped again', async () => {
    const id = String(created.tunnel_id);
    // The page has no start control; the start routine is frpc_sync with the service's base URL.
    await app.invoke('console', 'frpc_sync', { tunnelId: id, baseUrl: API_URL });
    await waitFor(async () => (await app.invoke('console', 'frpc_status', { tunnelId: id })) === 'running', 'the agent running', ms(30000));
    await page.evaluate(() => [...document.querySelectorAll('.nv-tunnels-toolbar button')].find((b) => b.innerText.includes('刷新')).click());
    await waitFor(async () => (await toastText(app)).includes('已刷新'), 'the refresh toast');
    const row = async () => app.evaluate('console', (n) => [...document.querySelectorAll('.nv-tunnel-table tbody tr')].find((r) => r.innerText.includes(n))?.innerText ?? '', 'e2e隧道');
    await waitFor(async () => (await row()).includes('已连接'), 'the row connected');
    assert.match(await text(app, '.nv-page-subtitle'), /^1 条在线 · 共 6 条$/);

    // A refresh whose list call fails leaves the list as it was, and says nothing of success.
    await waitFor(async () => (await toastText(app)) === '', 'the toasts gone', ms(10000));
    await service.control('POST', '/__dev/scenario', { fail: { '/user/tunnel/list': 500 } });
    try {
      await page.evaluate(() => [...document.querySelectorAll('.nv-tunnels-toolbar button')].find((b) => b.innerText.includes('刷新')).click());
      await waitFor(async () => (await service.control('GET', '/__dev/requests?path=/user/tunnel/list')).some((r) => r.status === 500), 'the failed list call');
      await waitFor(() => app.evaluate('console', () => !document.querySelector('.nv-tunnels-toolbar .ant-btn-loading')), 'the refresh done');
      await sleep(ms(300));
      assert.ok((await row()).includes('已连接'), 'the row is still listed');
      assert.match(await text(app, '.nv-page-subtitle'), /^1 条在线 · 共 6 条$/);
      assert.equal(await toastText(app), '', 'no "已刷新"');
    } finally {
      await service.control('POST', '/__dev/scenario', { fail: null });
    }

    const message = `隧道 e2e ${Date.now()}\n`;
    assert.equal(await roundTrip(created.proxy_info[0].remote_port, message), message);

    await app.invoke('console', 'frpc_stop', { tunnelId: id });
    await waitFor(async () => {
      await page.evaluate(() => [...document.querySelectorAll('.nv-tunnels-toolbar button')].find((b) => b.innerText.includes('刷新')).click());
      return (await row()).includes('已停止');
    }, 'the row stopped');
  });

  it('a detail row opens by keyboard and the dialog closes with Escape', async () => {
    await page.focus(`.nv-tunnel-more button[aria-label="查看详情：游戏服"]`);
    await page.keyboard.press('Enter');
    await waitFor(() => app.evaluate('console', () => decodeURIComponent(location.hash).startsWith('#/tunnels/1004')), 'the detail route');
    await goTunnels(app);
    await page.click('.nv-tunnels-toolbar .ant-btn-primary');
    await waitFor(async () => (await dialogText(app)).includes('创建隧道'), 'the creation dialog');
    await waitFor(async () => (await focused(app)) === 'input:如 homelab', 'focus in the dialog');
    // Enter in the node search filters and submits nothing.
    await page.focus('.nv-create-nodes input');
    await page.keyboard.type('香港');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await text(app, '.nv-create-node-list')).includes('香港 CN2'), 'the nodes filtered');
    await sleep(ms(500));
    assert.ok(!(await toastText(app)).includes('请完善'), 'no form check ran');
    assert.ok(!(await dialogText(app)).includes('请填写隧道名称'), 'no field marked');
    await page.focus('#nv-create-name');
    await page.keyboard.press('Escape');
    await waitFor(async () => (await dialogText(app)) === '', 'closed by Escape');
  });

  it('shows the real-name gate to an unverified user and the subscription gate to a user without a plan', async () => {
    await service.control('POST', '/__dev/user', { personal_info: { auth_status: 0 } });
    await goTunnels(app);
    await page.click('.nv-tunnels-toolbar .ant-btn-primary');
    await waitFor(async () => (await dialogText(app)).includes('请先完成实名认证'), 'the real-name gate');
    const gate = await dialogText(app);
    for (const s of ['设置', '账号与安全', '实名认证', '稍后处理', '前往认证']) assert.ok(gate.includes(s), `"${s}" in the gate`);
    await shootBoth(app, 'tunnels-gate-realname');
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    await page.keyboard.press('Escape');
    await waitFor(async () => (await dialogText(app)) === '', 'the gate closed');

    // Without a plan the subscription gate comes first, even for an unverified user.
    await service.control('POST', '/__dev/user', { plan_info: null });
    await goTunnels(app);
    await page.click('.nv-tunnels-toolbar .ant-btn-primary');
    await waitFor(async () => (await dialogText(app)).includes('请先购买订阅套餐'), 'the subscription gate');
    await page.evaluate(() => [...document.querySelectorAll('.nv-gate button')].find((b) => b.innerText.includes('前往商店购买')).click());
    await waitFor(() => app.evaluate('console', () => location.hash.startsWith('#/store')), 'the store');
  });

  it('shows the empty state when no tunnel is left, and its button still passes the gates', async () => {
    const auth = { headers: { Authorization: SEED_KEY } };
    const listed = await service.call('GET', '/user/tunnel/list', auth);
    for (const t of (typeof listed.body === 'string' ? JSON.parse(listed.body) : listed.body).data) if (t.status !== -1) await service.call('DELETE', `/user/tunnel/del?tid=${t.tunnel_id}`, auth);
    await goTunnels(app);
    await waitFor(async () => (await text(app, '.nv-tunnels-empty')).includes('创建你的第一条隧道'), 'the empty state');
    assert.equal(await text(app, '.nv-page-subtitle'), '还没有隧道 · 创建后在这里统一管理');
    await shootBoth(app, 'tunnels-empty');
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    await page.evaluate(() => [...document.querySelectorAll('.nv-tunnels-empty button')].find((b) => b.innerText.includes('新建隧道')).click());
    await waitFor(async () => (await dialogText(app)).includes('请先购买订阅套餐'), 'the subscription gate');
  });
});
