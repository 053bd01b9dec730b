// A tunnel started from the console: configuration from the stand-in service,
// the stand-in agent as a real child process forwarding real TCP, its events
// reaching the console window only, and stopping it.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startSignedIn, tearDown } from './lib/account.mjs';
import { echoServer, roundTrip } from './lib/echo.mjs';
import { ms, sleep, waitFor } from './lib/harness.mjs';
import { API_URL, startService } from './lib/service.mjs';

const EVENTS = ['frpc://status', 'frpc://proxies', 'frpc://log'];

/** Records the tunnel events that reach a window's page. */
const record = (app, label) =>
  app.evaluate(label, async (names) => {
    window.__tunnelEvents = [];
    for (const name of names) await window.__NORVANE__.listen(name, (p) => window.__tunnelEvents.push({ name, p }));
  }, EVENTS);

const recorded = (app, label) => app.evaluate(label, () => window.__tunnelEvents);

/** Command lines of the processes that mention `text`. */
function processesWith(text) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ');
      if (cmd.includes(text)) found.push(`${pid} ${cmd}`);
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

describe('a tunnel started from the console', () => {
  let service;
  let app;
  let echo;
  let tunnel;
  let port;
  let agentFolder;
  let dirs;

  before(async () => {
    service = await startService();
    const state = await service.control('GET', '/__dev/state');
    // 游戏服: one TCP port on an online node.
    tunnel = state.tunnels.find((t) => t.tunnel_id === 1004);
    [port] = tunnel.proxy_info;
    assert.equal(port.protocol, 'tcp');
    echo = await echoServer(port.local_port);
    ({ dirs, app } = await startSignedIn(service));
    agentFolder = join(app.dirs.appConfig, 'frpc');
    await record(app, 'console');
    await record(app, 'login');
  });
  after(async () => {
    echo?.close();
    await tearDown({ app, service, dirs });
  });

  const tunnelId = () => String(tunnel.tunnel_id);
  const statusesOf = (events) => events.filter((e) => e.name === 'frpc://status' && e.p.tunnelId === tunnelId()).map((e) => e.p.status);

  it('runs the agent, reports to the console only and forwards TCP to the local service', async () => {
    await app.invoke('console', 'frpc_sync', { tunnelId: tunnelId(), baseUrl: API_URL });
    const events = await waitFor(async () => {
      const ev = await recorded(app, 'console');
      const proxies = ev.filter((e) => e.name === 'frpc://proxies' && e.p.tunnelId === tunnelId());
      return statusesOf(ev).includes('running') && proxies.some((e) => e.p.proxies[port.proxy_name] === true) && ev;
    }, '"running" and the started proxy in the console', ms(30000));
    assert.deepEqual(statusesOf(events).filter((s) => s !== 'starting').slice(0, 1), ['running']);
    assert.equal(await app.invoke('console', 'frpc_status', { tunnelId: tunnelId() }), 'running');
    assert.equal(processesWith(agentFolder).length, 1, 'one agent process runs with the tunnel configuration');

    const live = await service.control('GET', '/__dev/state');
    assert.equal(live.tunnels.find((t) => t.tunnel_id === tunnel.tunnel_id).status, 1, 'the service sees the tunnel online');

    const text = `你好 norvane ${Date.now()}\n`;
    assert.equal(await roundTrip(port.remote_port, text), text);
    assert.deepEqual(await recorded(app, 'login'), []);
  });

  it('frpc_stop ends the agent process and reports "stopped"', async () => {
    await app.invoke('console', 'frpc_stop', { tunnelId: tunnelId() });
    await waitFor(() => processesWith(agentFolder).length === 0, 'the agent process gone');
    await waitFor(async () => statusesOf(await recorded(app, 'console')).at(-1) === 'stopped', '"stopped" in the console');
    assert.equal(await app.invoke('console', 'frpc_status', { tunnelId: tunnelId() }), 'stopped');
    await assert.rejects(roundTrip(port.remote_port, 'x'), 'nothing listens on the remote port any more');
    await sleep(ms(500));
    assert.deepEqual(await recorded(app, 'login'), []);
  });

  it('logout stops a running tunnel and deletes its configuration', async () => {
    await app.invoke('console', 'frpc_sync', { tunnelId: tunnelId(), baseUrl: API_URL });
    await waitFor(async () => (await app.invoke('console', 'frpc_status', { tunnelId: tunnelId() })) === 'running', 'running again');
    assert.equal(processesWith(agentFolder).length, 1);
    assert.equal(await app.invoke('console', 'logout'), null);
    await waitFor(() => processesWith(agentFolder).length === 0, 'the agent process gone after logout');
    assert.equal(existsSync(agentFolder), false, 'the tunnel configuration folder is deleted');
    assert.deepEqual(await app.invoke('console', 'frpc_status_all'), {});
    await waitFor(async () => statusesOf(await recorded(app, 'console')).at(-1) === 'stopped', '"stopped" after logout');
  });
});
