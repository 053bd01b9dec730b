// Whether a running tunnel's local services answer, in the real program with the
// stand-in service and agent: a tunnel with a listener on one port and nothing on
// the other shows one of each on its detail page and is marked on the home page;
// the missing service, once started, reads normal within one period; a hidden
// console and a stopped tunnel send no probes (connections counted at the listener);
// a UDP port is never probed.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startSignedIn, tearDown } from './lib/account.mjs';
import { seriousViolations } from './lib/axe.mjs';
import { setTheme } from './lib/console.mjs';
import { echoServer } from './lib/echo.mjs';
import { ms, sleep, waitFor } from './lib/harness.mjs';
import { API_URL, startService } from './lib/service.mjs';

// The period of the page's checks, and a margin for one pass and the event.
const PERIOD = 10000;
const WITHIN_ONE_PERIOD = ms(PERIOD + 4000);

/** An echo service on 127.0.0.1:port that counts the connections it takes. */
describe('the local service check', () => {
  let service;
  let app;
  let dirs;
  let page;
  let listening;
  let late;
  const TUNNEL = 1001; // 家里NAS: TCP 5000 and HTTPS 5001
  const id = String(TUNNEL);
  let ports;

  const inPage = (fn, ...args) => app.evaluate('console', fn, ...args);
  const text = (sel) => inPage((s) => document.querySelector(s)?.innerText ?? '', sel);
  const status = () => app.invoke('console', 'frpc_status', { tunnelId: id });
  const portRow = (local) =>
    inPage((port) => {
      const rows = [...document.querySelectorAll('.nv-td-ports .nv-td-tr:not(.is-head)')];
      const row = rows.find((r) => r.querySelector('[role="cell"].nv-mono')?.textContent.trim() === port);
      return row ? row.innerText.replace(/\s+/g, ' ').trim() : null;
    }, String(local));
  // Both themes, each shot and checked by axe once its colours have settled; back to light.
  const lookAt = async (name) => {
    await page.mouse.move(2, 700);
    for (const mode of ['light', 'dark']) {
      await setTheme(app, mode);
      await sleep(ms(400));
      await app.screenshot('console', `local-service-${name}-${mode}`);
      assert.deepEqual(await seriousViolations(app, 'console'), [], `${name} ${mode}`);
    }
    await setTheme(app, 'light');
    await sleep(ms(400));
  };

  before(async () => {
    service = await startService();
    const t = (await service.control('GET', '/__dev/state')).tunnels.find((x) => x.tunnel_id === TUNNEL);
    ports = t.proxy_info.map((p) => p.local_port);
    assert.deepEqual(ports, [5000, 5001]);
    listening = await echoServer(ports[0]);
    ({ dirs, app, page } = await startSignedIn(service));
  });
  after(async () => {
    listening?.close();
    late?.close();
    await tearDown({ app, service, dirs });
  });

  it('shows one service answering and one not, on the detail page and in the home list', async () => {
    await inPage((tid) => (location.hash = `#/tunnels/${tid}`), id);
    await waitFor(async () => (await text('.nv-page-header')).includes('隧道启动'), 'the detail page');
    assert.doesNotMatch(await text('.nv-td-ports'), /本地服务/, 'nothing said of a tunnel that does not run');

    await app.invoke('console', 'frpc_sync', { tunnelId: id, baseUrl: API_URL });
    await waitFor(async () => (await status()) === 'running', 'the tunnel running', ms(30000));
    // Checked at once after the start, not a period later.
    await waitFor(async () => (await portRow(ports[1]))?.includes('本地服务未响应'), 'the missing service', ms(5000));
    assert.match(await portRow(ports[0]), /本地服务正常/);
    assert.match(await portRow(ports[1]), /请确认 127\.0\.0\.1:5001 上的服务已启动/);
    assert.doesNotMatch(await portRow(ports[0]), /请确认/);
    await waitFor(async () => /已连接 · 2 条映射（\d 在线） · 1 个本地服务未响应/.test(await text('.nv-page-header')), 'the header count');
    assert.ok(listening.connections >= 1, 'the listener saw the probe');
    await lookAt('detail');

    await inPage(() => (location.hash = '#/'));
    const row = () =>
      inPage((name) => [...document.querySelectorAll('.nv-home-row')].find((r) => r.innerText.includes(name))?.innerText ?? '', '家里NAS');
    await waitFor(async () => (await row()).includes('本地服务未响应'), 'the tunnel marked in the home list');
    assert.ok(
      await inPage(() => [...document.querySelectorAll('.nv-home-row-warn')].length === 1),
      'only the tunnel with a silent service is marked',
    );
    await sleep(ms(1200)); // the home page's count-ups settle
    await lookAt('home');
  });

  it('the missing service, once started, reads normal within one period', async () => {
    await inPage((tid) => (location.hash = `#/tunnels/${tid}`), id);
    await waitFor(async () => (await portRow(ports[1]))?.includes('本地服务未响应'), 'the detail page again');
    late = await echoServer(ports[1]);
    await waitFor(async () => (await portRow(ports[1]))?.includes('本地服务正常'), 'the late service normal', WITHIN_ONE_PERIOD);
    assert.doesNotMatch(await text('.nv-td-ports'), /请确认/);
    assert.doesNotMatch(await text('.nv-page-header'), /本地服务未响应/);
  });

  it('a hidden console sends no probes; shown again, it probes at once', async () => {
    await app.invoke('console', 'switch_window', { target: 'login' });
    await waitFor(() => inPage(() => document.hidden), 'the console hidden');
    const before = listening.connections;
    await sleep(ms(2 * PERIOD + 2000));
    assert.equal(listening.connections, before, 'no connection while hidden');

    await app.invoke('login', 'switch_window', { target: 'console' });
    await waitFor(() => listening.connections > before, 'a probe once shown', ms(5000));
  });

  it('a stopped tunnel is not probed and says nothing of its services', async () => {
    await app.invoke('console', 'frpc_stop', { tunnelId: id });
    await waitFor(async () => (await text('.nv-page-header')).includes('隧道启动'), 'the tunnel stopped');
    await waitFor(async () => !/本地服务/.test(await text('.nv-td-ports')), 'the port card without reports');
    const before = listening.connections + late.connections;
    await sleep(ms(PERIOD + 2000));
    assert.equal(listening.connections + late.connections, before, 'no connection after the stop');
    assert.equal(await app.invoke('console', 'frpc_local_check', { tunnelId: id }), null);
  });

  it('a UDP port is not probed and reads "—"', async () => {
    const rdp = '1002'; // 远程桌面: TCP and UDP on 3389, nothing listening
    const row = (name) =>
      inPage((n) => {
        const r = [...document.querySelectorAll('.nv-td-ports .nv-td-tr:not(.is-head)')].find((x) => x.querySelector('.nv-td-port-name')?.title === n);
        return r ? r.innerText.replace(/\s+/g, ' ').trim() : '';
      }, name);
    await inPage((tid) => (location.hash = `#/tunnels/${tid}`), rdp);
    await app.invoke('console', 'frpc_sync', { tunnelId: rdp, baseUrl: API_URL });
    await waitFor(async () => (await row('RDP')).includes('本地服务未响应'), 'the TCP port probed', ms(30000));
    assert.match(await row('RDP UDP'), /^RDP UDP — UDP 3389/);
    const answer = await app.invoke('console', 'frpc_local_check', { tunnelId: rdp });
    assert.deepEqual(
      answer.ports.map((p) => [p.type, p.state]),
      [['tcp', 'down'], ['udp', 'unprobed']],
    );
    await lookAt('udp');
    await app.invoke('console', 'frpc_stop', { tunnelId: rdp });
  });
});
