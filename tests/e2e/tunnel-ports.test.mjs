// The port dialogs as the tunnel detail page mounts them, in the real program
// against the stand-in: adding two mappings by keyboard, a refused change that
// keeps the dialog, the delete confirmation, with screenshots and axe checks.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { seriousViolations } from './lib/axe.mjs';
import { dialogText, shootBoth, toastText } from './lib/console.mjs';
import { startSignedIn, tearDown } from './lib/account.mjs';
import { waitFor } from './lib/harness.mjs';
import { startService } from './lib/service.mjs';

const TUNNEL = 1003; // 开发机: a TCP and an HTTP port on 广州移动 (27300–27449)

const focusedId = (app) => app.evaluate('console', () => document.activeElement?.id || document.activeElement?.getAttribute('aria-label') || '');

const portsOf = async (service) => (await service.control('GET', '/__dev/state')).tunnels.find((t) => t.tunnel_id === TUNNEL).proxy_info;

describe('the port dialogs on the detail page', () => {
  let service;
  let dirs;
  let app;
  let page;

  before(async () => {
    service = await startService();
    ({ dirs, app, page } = await startSignedIn(service));
    await app.evaluate('console', (id) => {
      location.hash = `#/tunnels/${id}`;
    }, TUNNEL);
    await page.waitForSelector('.nv-td-ports');
  });
  after(async () => {
    await tearDown({ app, service, dirs });
  });

  const openAdd = async () => {
    await page.evaluate(() => [...document.querySelectorAll('.nv-td-ports button')].find((b) => b.innerText.includes('添加映射')).click());
    await waitFor(async () => (await dialogText(app)).includes('新增端口'), 'the add dialog');
    await waitFor(async () => /-local_ip$/.test(await focusedId(app)), 'the focus in the first field');
  };

  it('adds two mappings by keyboard alone; Escape closes without a trace', async () => {
    await openAdd();
    assert.ok((await dialogText(app)).includes('共 1 条待添加'));
    // Tab order: local IP, local port, remote port, remark, the add button.
    const order = [];
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Tab');
      order.push(await focusedId(app));
    }
    assert.match(order[0], /-local_port$/);
    assert.match(order[1], /-remote_port$/);
    assert.match(order[2], /-remark$/);
    await page.keyboard.press('Escape');
    await waitFor(async () => (await dialogText(app)) === '', 'closed by Escape');

    await openAdd();
    await page.keyboard.press('Tab');
    await page.keyboard.type('9001');
    await page.keyboard.press('Tab');
    await page.keyboard.type('27400');
    await page.evaluate(() => document.querySelector('.nv-port-dialog .nv-port-add').click());
    await waitFor(async () => (await dialogText(app)).includes('共 2 条待添加'), 'a second entry');
    // Enter with the second entry empty: its card shows what is missing and nothing is sent.
    await page.focus('.nv-port-card.is-open input[id$="-local_ip"]');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await dialogText(app)).includes('请填本地端口'), 'the missing port named');
    await page.focus('.nv-port-card.is-open input[id$="-local_port"]');
    await page.keyboard.type('9002');
    await page.keyboard.press('Tab');
    await page.keyboard.type('abc');
    await shootBoth(app, 'ports-add-dialog');
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    await page.keyboard.press('Enter');
    await waitFor(async () => (await dialogText(app)).includes('端口需在 1-65535'), 'the bad remote port named');
    await page.focus('.nv-port-card.is-open input[id$="-remote_port"]');
    await page.keyboard.down('Control');
    await page.keyboard.press('a');
    await page.keyboard.up('Control');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await toastText(app)).includes('端口已添加'), 'the success toast');
    await waitFor(async () => (await dialogText(app)) === '', 'the dialog closed');
    const ports = await portsOf(service);
    assert.deepEqual(
      ports.slice(-2).map((p) => [p.protocol, p.local_port, p.remote_port === 27400]),
      [
        ['tcp', 9001, true],
        ['tcp', 9002, false],
      ],
    );
  });

  it('a refused change keeps the dialog and the typed values; the delete asks first', async () => {
    await waitFor(() => page.$('button[aria-label^="编辑映射"]'), 'the edit buttons');
    await page.click('button[aria-label^="编辑映射"]');
    await waitFor(async () => (await dialogText(app)).includes('修改端口'), 'the edit dialog');
    await shootBoth(app, 'ports-edit-dialog');
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    // A remote port outside the node's range: the service refuses.
    await page.focus('#nv-edit-remote_port');
    await page.keyboard.down('Control');
    await page.keyboard.press('a');
    await page.keyboard.up('Control');
    await page.keyboard.type('27500');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await toastText(app)).includes('27300-27449'), "the service's refusal");
    assert.ok((await dialogText(app)).includes('修改端口'), 'the dialog stays');
    assert.equal(await page.$eval('#nv-edit-remote_port', (i) => i.value), '27500');

    await page.evaluate(() => [...document.querySelectorAll('.nv-port-dialog button')].find((b) => b.innerText.includes('删除映射')).click());
    await waitFor(async () => (await dialogText(app)).includes('删除该映射后不可恢复'), 'the confirmation');
    await shootBoth(app, 'ports-delete-confirm');
    assert.deepEqual(await seriousViolations(app, 'console'), []);
    await page.evaluate(() => [...document.querySelectorAll('.nv-port-dialog .nv-dlg-footer button')].find((b) => b.innerText.includes('取消')).click());
    await waitFor(async () => (await dialogText(app)).includes('删除映射'), 'the normal footer again');
    await page.keyboard.press('Escape');
    await waitFor(async () => (await dialogText(app)) === '', 'closed by Escape');
  });
});
