// The console's home dashboard against the stand-in service: the seed account's
// data, the daily check-in, the live link following tunnels that the runtime
// starts, a data source that fails, keyboard use, accessibility and motion.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startSignedIn, tearDown } from './lib/account.mjs';
import { seriousViolations } from './lib/axe.mjs';
import { ms, sleep, waitFor } from './lib/harness.mjs';
import { API_URL, startService } from './lib/service.mjs';

const REWARD = '签到成功，奖励 1.0 GB 流量';
// Four tunnels of the seed, each on its own online node.
const TUNNELS = ['1001', '1002', '1003', '1004'];

const text = (app, selector = '.nv-home') =>
  app.evaluate('console', (s) => document.querySelector(s)?.innerText ?? '', selector);

const waitText = (app, wanted, selector = '.nv-home', timeout = ms(15000)) =>
  waitFor(async () => {
    const t = await text(app, selector);
    return wanted.every((w) => t.includes(w)) && t;
  }, `${JSON.stringify(wanted)} on the home page`, timeout);

const badge = (app) => app.evaluate('console', () => document.querySelector('.nv-home-badge')?.dataset.count ?? null);

/** Counts toasts by kind and text from now on. */
const watchToasts = (app) =>
  app.evaluate('console', () => {
    window.__toasts = [];
    new MutationObserver((changes) => {
      for (const c of changes)
        for (const n of c.addedNodes) {
          if (n.nodeType !== 1) continue;
          const notices = n.matches('.ant-message-notice') ? [n] : [...n.querySelectorAll('.ant-message-notice')];
          for (const x of notices) window.__toasts.push({ error: !!x.querySelector('.ant-message-error'), text: x.textContent });
        }
    }).observe(document.body, { childList: true, subtree: true });
  });
const toasts = (app) => app.evaluate('console', () => window.__toasts);

/** Re-runs the route loaders the way a changed query does. */
const rerunLoaders = (app) =>
  app.evaluate('console', () => {
    location.hash = `#/?again=${Date.now()}`;
  });

/** The live link's chips and figures as label → value. */
const figures = (app) =>
  app.evaluate('console', () => {
    const out = {};
    for (const c of document.querySelectorAll('.nv-home-chip')) out[c.firstChild.textContent] = c.lastChild.textContent;
    for (const f of document.querySelectorAll('.nv-home-figure-value')) {
      const parts = f.getAttribute('aria-label').split(' ');
      out[parts.slice(0, -2).join(' ')] = parts.slice(-2).join(' ');
    }
    return out;
  });

// The sidebar belongs to the console frame; the green online count and the
// kit's primary blue behind white are colours the design fixes.

const runningAnimations = (app) =>
  app.evaluate('console', () => document.getAnimations().filter((a) => a.playState === 'running').length);

/** The fonts the engine really used for the text of the first node matching `selector`. */
async function fontsOf(app, selector) {
  const page = await app.page('console');
  const cdp = await page.createCDPSession();
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument');
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    return fonts.map((f) => f.familyName);
  } finally {
    await cdp.detach();
  }
}

describe('the home dashboard', () => {
  let service;
  let dirs;
  let app;
  let page;

  before(async () => {
    service = await startService();
    ({ dirs, app, page } = await startSignedIn(service));
    await watchToasts(app);
    // Survives only as long as the page is not reloaded.
    await app.evaluate('console', () => (window.__sameDocument = true));
  });
  after(async () => {
    await tearDown({ app, service, dirs });
  });

  it('shows the seed account: greeting, counts, plan, budget and unread announcements', async () => {
    await waitText(app, [
      '，138****6688',
      '全部服务正常',
      '5 个节点在线 · 覆盖 5 城',
      '暂无已连接节点',
      '待连通',
      '尚未建立穿透',
      '共 5 条隧道 · 0 在线',
      '家里NAS',
      '上海电信 1 号 · TCP',
      'Pro 进阶版',
      '812.00 GB',
      '总计 1124.00 GB',
      '72%',
    ]);
    const f = await figures(app);
    assert.deepEqual([f['在线节点'], f['覆盖城市'], f['在线隧道']], ['5 / 6', '5', '0 / 5']);
    assert.match(f['今日流量'], /^\d+(\.\d)? (MB|GB)$/);
    assert.equal(await badge(app), '4');
    assert.equal(await app.evaluate('console', () => document.querySelector('[aria-label^="订阅有效期剩余"]').getAttribute('aria-label')), '订阅有效期剩余 23 天');
    // The locked tunnel's dot says so.
    assert.ok(await app.evaluate('console', () => !!document.querySelector('.nv-home-dot[aria-label="已封禁"]')));
    const fonts = await fontsOf(app, '.nv-page-title');
    assert.ok(fonts.some((f) => /CJK/.test(f)), `Chinese drawn in a CJK face: ${fonts}`);
    await app.screenshot('console', 'home-light');
  });

  it('the node list filters by city, carrier and plan level', async () => {
    await page.locator('#nv-home-tab-nodes').click();
    await page.locator('.nv-home-search input').fill('ultra');
    await waitFor(async () => (await text(app, '.nv-home-rows')).includes('香港 CN2'), 'the Ultra node');
    assert.ok(!(await text(app, '.nv-home-rows')).includes('杭州 BGP'));
    await page.locator('.nv-home-search input').fill('广州');
    await waitFor(async () => (await text(app, '.nv-home-rows')).trim().startsWith('广州移动'), 'the Guangzhou node alone');
    await page.locator('.nv-home-search input').fill('');
    await page.locator('#nv-home-tab-tunnels').click();
  });

  it('checking in shows the reward once, turns the button and reloads the budget', async () => {
    await page.locator('button[aria-label="签到"]').click();
    await page.waitForSelector('button[aria-label="今日已签到"]', { timeout: ms(15000) });
    await waitText(app, ['总计 1125.00 GB']);
    await sleep(ms(1000));
    const rewards = (await toasts(app)).filter((t) => t.text.includes(REWARD));
    assert.equal(rewards.length, 1, JSON.stringify(await toasts(app)));
    // Pressing again does nothing: no second request reaches the service.
    await page.locator('button[aria-label="今日已签到"]').click();
    await sleep(ms(500));
    const calls = await service.control('GET', '/__dev/requests?path=/user/checkIn');
    assert.equal(calls.length, 1);
    await page.mouse.move(600, 500); // let the tooltip go before the pictures
  });

  it('tunnels started through the runtime appear in the live link without a reload, three nodes a page', async () => {
    for (const id of TUNNELS) await app.invoke('console', 'frpc_sync', { tunnelId: id, baseUrl: API_URL });
    await waitFor(
      async () => {
        for (const id of TUNNELS) if ((await app.invoke('console', 'frpc_status', { tunnelId: id })) !== 'running') return false;
        return true;
      },
      'four tunnels running',
      ms(30000),
    );
    await waitText(app, ['节点 1–3 / 4', '已连通', '北京多线', '杭州 BGP', '广州移动'], '.nv-home-live');
    assert.equal(await app.evaluate('console', () => window.__sameDocument), true, 'no reload');
    assert.ok((await text(app, '.nv-home-rows')).length > 0);
    assert.equal(await app.evaluate('console', () => document.querySelectorAll('.nv-home-dot.is-pulse').length), 4);
    await app.screenshot('console', 'home-live-light');

    await page.locator('button[aria-label="下一批"]').click();
    const second = await waitText(app, ['节点 4–4 / 4', '上海电信 1 号'], '.nv-home-live');
    assert.ok(!second.includes('北京多线'));
    await page.locator('button[aria-label="下一批"]').click();
    await waitText(app, ['节点 1–3 / 4', '北京多线'], '.nv-home-live');
  });

  it('keyboard alone: the bell opens the message centre, Enter marks read, Escape closes', async () => {
    await app.evaluate('console', () => document.activeElement?.blur());
    let found = false;
    for (let i = 0; i < 30 && !found; i++) {
      await page.keyboard.press('Tab');
      found = await app.evaluate('console', () => document.activeElement?.getAttribute('aria-label')?.startsWith('消息'));
    }
    assert.ok(found, 'the bell is reachable with Tab');
    // The count is drawn; the name says it.
    assert.equal(await app.evaluate('console', () => document.activeElement.getAttribute('aria-label')), '消息，4 条未读');
    await page.keyboard.press('Enter');
    await waitText(app, ['消息中心', '全部 4', '未读 4', '没有更多消息了'], '.ant-drawer');
    // Arrow keys move between the tabs; the list is the chosen tab's panel.
    const tabs = () =>
      app.evaluate('console', () => {
        const panel = document.querySelector('.ant-drawer [role="tabpanel"]');
        const label = document.getElementById(panel?.getAttribute('aria-labelledby') ?? '')?.textContent;
        return `${document.activeElement?.textContent}|${label}`;
      });
    await page.focus('.ant-drawer [role="tab"][aria-selected="true"]');
    await page.keyboard.press('ArrowRight');
    assert.equal(await tabs(), '未读 4|未读 4');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await tabs(), '全部 4|全部 4');
    assert.deepEqual(await app.evaluate('console', () => [...document.querySelectorAll('.nv-home-msg-kind')].map((e) => e.textContent)), [
      '通知',
      '系统维护',
      '新节点上线',
      '活动',
    ]);
    assert.deepEqual(await seriousViolations(app, 'console'), [], 'axe with the drawer open');
    found = false;
    for (let i = 0; i < 10 && !found; i++) {
      await page.keyboard.press('Tab');
      found = await app.evaluate('console', () => document.activeElement?.classList.contains('nv-home-msg'));
    }
    assert.ok(found, 'an announcement is reachable with Tab');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await badge(app)) === '3', 'the badge counts 3');
    await waitText(app, ['未读 3'], '.ant-drawer');
    const stored = await app.evaluate('console', () => JSON.parse(localStorage.getItem('norvane-overview-notice-read-ids')));
    assert.equal(stored.length, 1);
    await app.screenshot('console', 'home-messages-light');
    await page.keyboard.press('Escape');
    // Gone, not only closing: a drawer sliding out is half transparent, and axe would read its faded text.
    await waitFor(
      () => app.evaluate('console', () => [...document.querySelectorAll('.ant-drawer-content-wrapper')].every((w) => w.getClientRects().length === 0)),
      'the drawer closed',
    );
  });

  it('no serious accessibility violation, light and dark', async () => {
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    await app.evaluate('console', () => localStorage.setItem('nv-theme', 'dark'));
    await page.reload({ waitUntil: 'load' });
    await waitText(app, ['节点 1–3 / 4', '已连通'], '.nv-home-live');
    await sleep(ms(1200)); // count-ups and the sparkline settle
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    await app.screenshot('console', 'home-live-dark');
    await watchToasts(app);
  });

  it('animations stop under reduced motion and while the window is hidden', async () => {
    assert.ok((await runningAnimations(app)) > 0, 'the flow lines run');
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await waitFor(async () => (await runningAnimations(app)) === 0, 'nothing runs under reduced motion');
    await page.emulateMediaFeatures([]);
    await waitFor(async () => (await runningAnimations(app)) > 0, 'running again');

    await app.invoke('console', 'switch_window', { target: 'login' });
    await waitFor(() => app.evaluate('console', () => document.hidden && document.documentElement.hasAttribute('data-nv-suspended')), 'the console hidden');
    assert.equal(await runningAnimations(app), 0);
    await app.invoke('login', 'switch_window', { target: 'console' });
    await waitFor(async () => (await runningAnimations(app)) > 0, 'running once shown again');
  });

  it('a failed data source shows its empty state without an error toast', async () => {
    await service.control('POST', '/__dev/scenario', { fail: { '/user/tunnel/nodeView': 500, '/user/dashChart': 500, '/user/dashData': 500 } });
    await rerunLoaders(app);
    const shown = await waitText(app, ['暂无已连接节点', '待连通']);
    await waitFor(async () => (await figures(app))['在线节点'] === '0 / 0', 'no nodes in the chips');
    const f = await figures(app);
    assert.deepEqual([f['今日流量'], f['近 7 天'], f['覆盖城市']], ['0 B', '0 B', '0']);
    assert.ok(shown.includes('远程桌面'), 'the tunnels still show');
    await page.locator('#nv-home-tab-nodes').click();
    await waitText(app, ['暂无可用节点', '订阅生效后自动分配可用节点']);
    // The failed announcement list prunes nothing.
    const stored = await app.evaluate('console', () => JSON.parse(localStorage.getItem('norvane-overview-notice-read-ids')));
    assert.equal(stored.length, 1);
    await app.screenshot('console', 'home-failed-dark');
    assert.deepEqual((await toasts(app)).filter((t) => t.error), []);
    await service.control('POST', '/__dev/scenario', { fail: null });
  });

  it('a user without a plan: Flex, no subscription, 0 days and an empty budget', async () => {
    await service.control('POST', '/__dev/user', { plan_info: null });
    await rerunLoaders(app);
    await waitText(app, ['未订阅套餐', '未订阅\n', '剩余可用\n0.00 GB', '总计 0.00 GB', '0%']);
    assert.equal(await app.evaluate('console', () => document.querySelector('.nv-home-plan img').alt), 'Flex');
    assert.equal(await app.evaluate('console', () => document.querySelector('[aria-label^="订阅有效期剩余"]').getAttribute('aria-label')), '订阅有效期剩余 0 天');
  });
});
