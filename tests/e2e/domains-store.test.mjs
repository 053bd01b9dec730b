// The domains and store pages in the real program against the stand-in: adding,
// publishing a TXT record and deleting domains; plans, packs, the hand-off to
// the dashboard and gift card redemption.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { browserVisits, startSignedIn, tearDown } from './lib/account.mjs';
import { seriousViolations } from './lib/axe.mjs';
import { waitFor } from './lib/harness.mjs';
import { DASHBOARD_URL, startService } from './lib/service.mjs';

const text = (app, selector = 'body') => app.evaluate('console', (s) => document.querySelector(s)?.innerText ?? '', selector);

async function go(app, route, ready) {
  await app.evaluate('console', (r) => {
    location.hash = `#${r}`;
  }, route);
  return waitFor(async () => {
    const t = await text(app, '.nv-content');
    return t.includes(ready) && t;
  }, `${route} showing "${ready}"`);
}

const toastShown = (app, words) =>
  waitFor(
    () => app.evaluate('console', (w) => [...document.querySelectorAll('.ant-message-notice')].some((n) => n.textContent.includes(w)), words),
    `the toast "${words}"`,
  );

const openDialogText = (app) =>
  app.evaluate('console', () => [...document.querySelectorAll('.ant-modal-wrap')].filter((w) => w.style.display !== 'none').map((w) => w.innerText).join('\n'));

// Escape reaches a dialog once the focus has moved into it, as it does for a keyboard user.
async function escapeDialog(app, page) {
  await waitFor(() => app.evaluate('console', () => !!document.activeElement?.closest('.ant-modal-wrap')), 'the focus in the dialog');
  await page.keyboard.press('Escape');
}

const dialogClosed = (app) => waitFor(async () => (await openDialogText(app)) === '', 'the dialog closed');

async function typeInto(page, selector, value) {
  await page.click(selector, { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type(selector, value);
}

async function rowButton(page, domain, label) {
  const handle = await page.evaluateHandle(
    (d, l) => {
      const row = [...document.querySelectorAll('.nv-domains-table tbody tr')].find((r) => r.cells[0].textContent === d);
      return row ? [...row.querySelectorAll('button')].find((b) => b.textContent.replace(/\s/g, '') === l) : null;
    },
    domain,
    label,
  );
  const el = handle.asElement();
  assert.ok(el, `a "${label}" button on the row of ${domain}`);
  return el;
}

async function noSeriousViolations(app, where) {
  // Toasts fade in and out over the page; they are not part of it.
  const found = await seriousViolations(app, 'console');
  assert.deepEqual(found, [], `${where}: ${JSON.stringify(found, null, 1)}`);
}

async function setTheme(app, mode, route, ready) {
  await app.evaluate('console', (m) => localStorage.setItem('nv-theme', m), mode);
  const page = await app.page('console');
  await page.reload({ waitUntil: 'load' });
  await go(app, route, ready);
}

describe('domains and store', () => {
  let service;
  let dirs;
  let app;
  let page;

  before(async () => {
    service = await startService();
    ({ dirs, app, page } = await startSignedIn(service));
  });
  after(async () => {
    await tearDown({ app, service, dirs });
  });

  it('lists the domains with the right action for each kind', async () => {
    const shown = await go(app, '/domains', 'tun.norvane.localhost');
    for (const s of ['域名管理', '共 4 个域名', '根域名', '域名备注', '创建时间', '操作', 'myhome.cn', '家用', '共 4 条']) {
      assert.ok(shown.includes(s), `"${s}" in ${JSON.stringify(shown)}`);
    }
    await rowButton(page, 'tun.norvane.localhost', '验证DNS');
    await rowButton(page, 'myhome.cn', '删除');
    await page.type('.nv-domains-search input', 'zzz');
    await waitFor(async () => (await text(app, '.nv-domains-footer')) === '显示 0 / 4 条', 'the footer of an empty search');
    await page.click('.nv-domains-search .ant-input-clear-icon');
    await waitFor(async () => (await text(app, '.nv-domains-footer')) === '共 4 条', 'the full list again');
    await noSeriousViolations(app, 'domains page');
    await app.screenshot('console', 'domains-light');
  });

  it('adds a domain once its ICP filing is found, keeping what was typed while refused', async () => {
    await page.locator('.nv-domains-toolbar button::-p-text(添加域名)').click();
    await waitFor(() => app.evaluate('console', () => document.activeElement?.id === 'nv-domain-url'), 'the focus in the first field');
    // The first field has the focus: typing goes straight in, Enter submits.
    await page.keyboard.type('bad_name.com');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await openDialogText(app)).includes('请输入有效的根域名，如 example.com'), 'the pattern message');
    await typeInto(page, '#nv-domain-url', 'noicp-lab.cn');
    await page.type('#nv-domain-note', '实验室');
    await noSeriousViolations(app, 'add dialog');
    await app.screenshot('console', 'domains-add-dialog-light');
    await page.keyboard.press('Enter');
    await toastShown(app, '未查询到 ICP 备案信息');
    assert.equal(await page.$eval('#nv-domain-url', (e) => e.value), 'noicp-lab.cn', 'the refused input stays');

    await service.control('POST', '/__dev/icp', { domain: 'noicp-lab.cn' });
    await page.locator('.ant-modal-wrap button::-p-text(确定)').click();
    await toastShown(app, '域名已添加');
    await dialogClosed(app);
    await waitFor(async () => (await text(app, '.nv-content')).includes('共 5 个域名'), 'the new row after the reload');
    const state = await service.control('GET', '/__dev/state');
    assert.deepEqual(
      state.domains.filter((d) => d.domain === 'noicp-lab.cn').map((d) => [d.note, d.type]),
      [['实验室', 1]],
    );
  });

  it('offers the new domain to HTTP ports of a new tunnel', async () => {
    await go(app, '/tunnels', '隧道');
    await page.click('.nv-tunnels-toolbar .ant-btn-primary');
    await waitFor(async () => (await openDialogText(app)).includes('创建隧道'), 'the creation dialog');
    await page.evaluate(() => [...document.querySelectorAll('.nv-port-card.is-open .ant-segmented-item')].find((i) => i.innerText === 'HTTP').click());
    await page.waitForSelector('.nv-port-card.is-open .ant-select-selector', { timeout: 15000 });
    // The kit opens a select on mouse-down.
    await page.evaluate(() =>
      document.querySelector('.nv-port-card.is-open .ant-select-selector').dispatchEvent(new MouseEvent('mousedown', { bubbles: true })),
    );
    const options = await waitFor(async () => {
      const o = await app.evaluate('console', () => [...document.querySelectorAll('.ant-select-item-option')].map((e) => e.innerText));
      return o.length > 0 && o;
    }, 'the domain choices');
    assert.ok(options.some((o) => o.startsWith('noicp-lab.cn')), JSON.stringify(options));
    // Escape closes the drop-down, or the dialog too where the drop-down had already closed:
    // a dialog mid-fade still reads as open, so "取消" is pressed only while one is there.
    await page.keyboard.press('Escape');
    await waitFor(async () => {
      if ((await openDialogText(app)) === '') return true;
      await app.evaluate('console', () =>
        [...document.querySelectorAll('.ant-modal-wrap button')].find((b) => b.innerText.replace(/\s/g, '') === '取消')?.click(),
      );
      return false;
    }, 'the creation dialog closed');
    await go(app, '/domains', 'noicp-lab.cn');
  });

  it('publishes a TXT record under a system domain by its id', async () => {
    await (await rowButton(page, 'tun.norvane.localhost', '验证DNS')).click();
    await waitFor(async () => (await openDialogText(app)).includes('为根域名 tun.norvane.localhost 添加 TXT 验证记录'), 'the TXT dialog');
    await waitFor(() => app.evaluate('console', () => document.activeElement?.id === 'nv-txt-record'), 'the focus on the host record');
    const dialog = await openDialogText(app);
    for (const s of ['验证 DNS 所有权', '仅有 5 分钟有效期', '仅支持 TXT', '.tun.norvane.localhost']) assert.ok(dialog.includes(s), `"${s}" in ${dialog}`);
    await page.keyboard.press('Enter');
    await waitFor(async () => {
      const t = await openDialogText(app);
      return t.includes('请输入主机记录') && t.includes('请输入记录值');
    }, 'both required messages');
    await page.type('#nv-txt-record', 'a-');
    await page.type('#nv-txt-value', 'norvane-verify=42');
    // Enter in the text area is a new line; in the host record field it submits.
    await page.focus('#nv-txt-record');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await openDialogText(app)).includes('主机记录格式不正确'), 'the host record message');
    await noSeriousViolations(app, 'TXT dialog');
    await app.screenshot('console', 'domains-txt-dialog-light');
    await typeInto(page, '#nv-txt-record', '_norvane');
    await page.locator('.ant-modal-wrap button::-p-text(确定)').click();
    await toastShown(app, '验证记录已添加');
    await dialogClosed(app);
    const state = await service.control('GET', '/__dev/state');
    assert.deepEqual(
      state.txt_records.map((r) => [r.domain_id, r.record, r.value]),
      [[1, '_norvane', 'norvane-verify=42']],
    );
  });

  it('deletes an own domain after confirmation; Escape closes without deleting', async () => {
    await (await rowButton(page, 'noicp-lab.cn', '删除')).click();
    await waitFor(async () => (await openDialogText(app)).includes('删除域名“noicp-lab.cn”？'), 'the delete dialog');
    await escapeDialog(app, page);
    await dialogClosed(app);
    await (await rowButton(page, 'noicp-lab.cn', '删除')).click();
    await waitFor(async () => (await openDialogText(app)).includes('将从域名管理中移除，此操作无法恢复。'), 'the delete dialog again');
    await app.screenshot('console', 'domains-delete-dialog-light');
    await page.locator('.ant-modal-wrap button::-p-text(删除)').click();
    await toastShown(app, '域名已删除');
    await waitFor(async () => !(await text(app, '.nv-content')).includes('noicp-lab.cn'), 'the row gone');
    await setTheme(app, 'dark', '/domains', 'tun.norvane.localhost');
    await noSeriousViolations(app, 'domains page, dark');
    await app.screenshot('console', 'domains-dark');
    await page.locator('.nv-domains-toolbar button::-p-text(添加域名)').click();
    await waitFor(async () => (await openDialogText(app)).includes('已 ICP 备案根域名'), 'the add dialog, dark');
    await app.screenshot('console', 'domains-add-dialog-dark');
    await escapeDialog(app, page);
    await dialogClosed(app);
    await setTheme(app, 'light', '/domains', 'tun.norvane.localhost');
  });

  it('shows the plans by tier with the current plan and sends buyers to the dashboard', async () => {
    const shown = await go(app, '/store', '兑换码 / 礼品卡');
    for (const s of ['商店', '套餐订阅', '流量包', '当前订阅', 'Pro 进阶版', '剩余 23 天', 'Flex 入门版', '¥9.9', 'Flex 畅享版', '¥15', '¥18']) {
      assert.ok(shown.includes(s), `"${s}" in ${JSON.stringify(shown)}`);
    }
    await page.locator('.nv-store-tier::-p-text(Pro)').click();
    await waitFor(async () => (await text(app, '.nv-store-grid')).includes('当前方案'), 'the current plan card');
    assert.equal(await page.$eval('.nv-store-card.is-current button', (b) => b.disabled), true);
    await noSeriousViolations(app, 'store plans');
    await app.screenshot('console', 'store-plans-light');

    const visits = browserVisits(dirs).length;
    await page.locator('.nv-store-card:not(.is-current) button::-p-text(订阅)').click();
    await page.locator('.nv-task button::-p-text(前往浏览器办理)').click();
    await waitFor(() => browserVisits(dirs).length > visits, 'the dashboard opened');
    assert.ok(browserVisits(dirs).at(-1).endsWith(` ${DASHBOARD_URL}/purchase/plan`), browserVisits(dirs).at(-1));
    await escapeDialog(app, page);
    await dialogClosed(app);

    await page.locator('.nv-page-header ::-p-text(流量包)').click();
    const packs = await waitFor(async () => {
      const t = await text(app, '.nv-store-grid');
      return t.includes('流量加油包') && t;
    }, 'the pack cards');
    for (const s of ['100 GB', '500 GB', '1 TB', '约 ¥0.10 / GB', '叠加到当前套餐 · 不过期']) assert.ok(packs.includes(s), `"${s}" in ${packs}`);
    assert.equal(await page.$$eval('.nv-store-pack.is-best', (c) => c.length), 1);
    await page.locator('.nv-store-pack button::-p-text(购买)').click();
    await waitFor(async () => (await openDialogText(app)).includes('购买流量包'), 'the traffic task dialog');
    await escapeDialog(app, page);
    await dialogClosed(app);
    await noSeriousViolations(app, 'store packs');
    await app.screenshot('console', 'store-packs-light');
  });

  it('redeems a gift card after confirmation and refuses a used one', async () => {
    await page.click('.nv-store-redeem input');
    await page.keyboard.press('Enter');
    await toastShown(app, '请输入兑换码');

    await page.type('.nv-store-redeem input', 'NVGIFT-USED-0001');
    await page.keyboard.press('Enter');
    await toastShown(app, '该兑换码已被使用');
    assert.equal(await page.$eval('.nv-store-redeem input', (e) => e.value), 'NVGIFT-USED-0001', 'the code stays to be corrected');

    await typeInto(page, '.nv-store-redeem input', 'NVGIFT-TRAFFIC-100G');
    await page.locator('.nv-store-redeem button::-p-text(激活)').click();
    await waitFor(async () => (await openDialogText(app)).includes('您确认要兑换「100 GB 流量包」吗？'), 'the confirmation');
    await noSeriousViolations(app, 'redeem confirmation');
    await app.screenshot('console', 'store-redeem-confirm-light');
    await page.locator('.ant-modal-wrap button::-p-text(确认兑换)').click();
    await toastShown(app, '兑换成功，权益已到账');
    await waitFor(async () => (await page.$eval('.nv-store-redeem input', (e) => e.value)) === '', 'the field emptied');
    const state = await service.control('GET', '/__dev/state');
    assert.equal(state.gift_cards.find((c) => c.card_number === 'NVGIFT-TRAFFIC-100G').used, true);

    await setTheme(app, 'dark', '/store', '兑换码 / 礼品卡');
    await noSeriousViolations(app, 'store, dark');
    await app.screenshot('console', 'store-plans-dark');
  });
});
