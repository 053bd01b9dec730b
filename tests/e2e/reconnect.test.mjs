// Tunnels that are down reconnect when the network comes back or the machine
// wakes: frp's real client reaches the stand-in's frps across a veth pair into a
// namespace of the test's own (lib/veth.mjs), whose link the test takes down and
// up; a private system bus carries logind's PrepareForSleep. The node drops a
// silent agent's session after NODE_TIMEOUT_S and the program is told the same:
// an agent that lost its connection longer ago is replaced at once, one that lost
// it more recently logs in again by itself into the session the node kept. Run it
// inside lib/netns.sh, which gives the test a network namespace it may change.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startSignedIn, tearDown } from './lib/account.mjs';
import { seriousViolations } from './lib/axe.mjs';
import { echoesThrough } from './lib/echo.mjs';
import { ms, sleep, waitFor } from './lib/harness.mjs';
import { programWithRealAgent, realFrp, realFrpMissing } from './lib/real-agent.mjs';
import { API_URL, SEED_KEY, startService } from './lib/service.mjs';
import { startSystemBus } from './lib/system-bus.mjs';
import { startFarSide } from './lib/veth.mjs';

if (!realFrp) console.log(`reconnect suite skipped: ${realFrpMissing}`);

// The suite changes links and addresses: only ever in a namespace of its own (lib/netns.sh).
const privateNetns = process.env.NV_NETNS === readlinkSync('/proc/self/ns/net');
const root = process.getuid?.() === 0;

describe('reconnect suite in a network namespace of its own', { skip: privateNetns || !realFrp || (!root && 'needs root for a namespace') }, () => {
  it('runs the suite again inside lib/netns.sh', () => {
    const run = spawnSync(join(import.meta.dirname, 'lib/netns.sh'), [process.execPath, '--test', fileURLToPath(import.meta.url)], {
      encoding: 'utf8',
      maxBuffer: 64 << 20,
      // A test runner of its own, not a child of this one.
      env: Object.fromEntries(Object.entries(process.env).filter(([k]) => k !== 'NODE_TEST_CONTEXT')),
    });
    const report = `${run.stdout}${run.stderr}`;
    for (const line of report.split('\n').filter((l) => /^\s*(not )?ok |connected again/.test(l))) console.log(line);
    assert.equal(run.status, 0, `the suite inside the namespace failed:\n${report.slice(-20000)}`);
  });
});

// Longer than the watcher's 2 s window, so the next change is reported on its own.
const PAST_WINDOW_MS = 2500;
// How long the node keeps a silent agent's session, and what the program is told it is.
const NODE_TIMEOUT_S = 3;
// Past it (and past the watcher's window), counted from when the loss was noticed.
const PAST_NODE_TIMEOUT_MS = NODE_TIMEOUT_S * 1000 + 1000;

describe('reconnecting after a network change or a wake-up', { skip: !realFrp || !privateNetns }, () => {
  let service;
  let program;
  let app;
  let dirs;
  let far;
  let bus;
  let busDir;
  let echo;
  let linked; // reaches the node across the veth pair
  let linkedPort; // its port on the node
  let sleeper; // reaches the node on loopback

  const status = (id) => app.invoke('console', 'frpc_status', { tunnelId: String(id) });
  const stem = (id) => createHash('sha256').update(String(id)).digest('hex').slice(0, 16);
  const runLog = (id) => {
    const dir = join(dirs.appLogs, 'tunnels');
    return readdirSync(dir)
      .filter((f) => f.startsWith(stem(id)))
      .map((f) => readFileSync(join(dir, f), 'utf8'))
      .join('');
  };
  const count = (text, part) => text.split(part).length - 1;
  // The run ids the agents of a tunnel logged in with, in order.
  const runIds = (id) => [...runLog(id).matchAll(/login to server success, get run id \[(\w+)\]/g)].map((m) => m[1]);
  const portOpen = () => waitFor(() => echoesThrough(linkedPort), 'the port open through the tunnel', ms(30000), 20);
  const reconnects = () => app.evaluate('console', () => window.__reconnects);
  const toasts = () => app.evaluate('console', () => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.innerText.trim()));

  async function create(name, localPort) {
    const r = await service.call('POST', '/user/tunnel/add', {
      body: { tunnel_name: name, node_id: 101, port_relation: [{ protocol: 'tcp', local_port: localPort }] },
      headers: { Authorization: SEED_KEY },
    });
    assert.equal(r.body.code, 10000, JSON.stringify(r.body));
    return r.body.data.tunnel_id;
  }

  async function start(id) {
    await app.invoke('console', 'frpc_sync', { tunnelId: String(id), baseUrl: API_URL });
  }

  before(async () => {
    service = await startService({ frps: true, frpsHeartbeatTimeout: NODE_TIMEOUT_S });
    const node = (await service.control('GET', '/__dev/state')).node;
    far = await startFarSide({ targetPort: node.port ?? 17000, port: 17000 });
    busDir = mkdtempSync(join(tmpdir(), 'nv-e2e-bus-'));
    bus = await startSystemBus(busDir);
    echo = createServer((s) => s.pipe(s));
    await new Promise((r) => echo.listen(0, '127.0.0.1', r));
    echo.unref();
    linked = await create('跨网卡', echo.address().port);
    sleeper = await create('唤醒', echo.address().port);
    program = programWithRealAgent();
    ({ dirs, app } = await startSignedIn(service, {
      binary: program.binary,
      env: { DBUS_SYSTEM_BUS_ADDRESS: bus.address, NV_NODE_SESSION_TIMEOUT_SECONDS: String(NODE_TIMEOUT_S) },
    }));
    await app.evaluate('console', async () => {
      window.__reconnects = [];
      await window.__NORVANE__.listen('frpc://reconnect', (p) => window.__reconnects.push(p));
    });
  });
  after(async () => {
    echo?.close();
    await tearDown({ app, service, dirs });
    far?.stop();
    bus?.stop();
    program?.remove();
    if (busDir) rmSync(busDir, { recursive: true, force: true });
  });

  it('the link is down past the node\'s timeout: the agent is replaced at once and its port opens, said in its run log and once in the console', async () => {
    // Served as the service would, but to the far address.
    const served = await service.call('GET', `/user/tunnel/config?tunnel_id=${linked}`, { headers: { Authorization: SEED_KEY } });
    linkedPort = Number(/^remotePort = (\d+)$/m.exec(served.body)[1]);
    const body = served.body.replace(/^serverAddr = .*$/m, `serverAddr = "${far.addr}"`);
    await service.control('POST', '/__dev/scenario', { config: { body } });
    await start(linked);
    await service.control('POST', '/__dev/scenario', { config: null });
    await waitFor(async () => (await status(linked)) === 'running', 'the tunnel connected across the pair', ms(30000));
    await portOpen();

    // The toast belongs to the whole console; shown here over the settings page, whose own checks keep it axe-clean.
    await app.evaluate('console', () => (location.hash = '#/settings'));
    far.down();
    await waitFor(async () => (await status(linked)) === 'errored', 'the loss noticed', ms(30000));
    await sleep(PAST_NODE_TIMEOUT_MS);
    const upAt = Date.now();
    far.up();
    await waitFor(async () => (await status(linked)) === 'running', 'connected again', ms(30000), 20);
    const connected = Date.now() - upAt;
    await portOpen();
    console.log(`connected again ${connected} ms and the port open ${Date.now() - upAt} ms after the link came up`);
    assert.equal(count(runLog(linked), '网络已恢复，立即重新连接'), 1);
    // A new agent, whose proxies the node took at once: it had dropped the old session.
    const ids = runIds(linked);
    assert.equal(ids.length, 2);
    assert.notEqual(ids[1], ids[0]);
    assert.doesNotMatch(runLog(linked), /already exists/);
    assert.deepEqual(await reconnects(), [{ reason: 'network', tunnelIds: [String(linked)] }]);
    await waitFor(async () => (await toasts()).includes('网络已恢复，正在重新连接 1 条隧道'), 'the toast');
    // Settled: a toast still sliding in is half transparent in the picture and to axe.
    await waitFor(() => app.evaluate('console', () => !document.querySelector('[class*="ant-message-move-up-"]')), 'the toast settled');
    await app.screenshot('console', 'reconnect-toast');
    assert.deepEqual(await seriousViolations(app, 'console'), [], 'axe with the toast shown');
  });

  it('ten link flaps in a burst give one reconnect', async () => {
    far.down();
    await waitFor(async () => (await status(linked)) === 'errored', 'the loss noticed', ms(30000));
    await sleep(PAST_NODE_TIMEOUT_MS);
    const before = (await reconnects()).length;
    far.flap(10);
    await waitFor(async () => (await status(linked)) === 'running', 'connected again', ms(30000));
    await sleep(PAST_WINDOW_MS);
    assert.deepEqual((await reconnects()).slice(before), [{ reason: 'network', tunnelIds: [String(linked)] }]);
    assert.equal(count(runLog(linked), '网络已恢复，立即重新连接'), 2);
    await portOpen();
  });

  it('a blip shorter than the node\'s timeout: no restart, the agent logs in again by itself into its session and the port opens', async () => {
    await sleep(PAST_WINDOW_MS);
    const before = (await reconnects()).length;
    const idsBefore = runIds(linked);
    far.down();
    await waitFor(async () => (await status(linked)) === 'errored', 'the loss noticed', ms(30000), 20);
    far.up();
    await waitFor(async () => (await status(linked)) === 'running', 'connected again by itself', ms(60000));
    await portOpen();
    assert.deepEqual((await reconnects()).slice(before), [{ reason: 'network', tunnelIds: [] }]);
    assert.equal(count(runLog(linked), '网络已恢复，立即重新连接'), 2);
    // The same agent, with the run id it had.
    const ids = runIds(linked);
    assert.equal(ids.length, idsBefore.length + 1);
    assert.equal(ids.at(-1), idsBefore.at(-1));
    assert.doesNotMatch(runLog(linked), /already exists/);
  });

  it('logind says the machine woke: an errored tunnel restarts at once; going to sleep changes nothing', async () => {
    await service.control('POST', '/__dev/scenario', { refuse_login: { tunnel_id: sleeper } });
    await start(sleeper);
    await waitFor(async () => (await status(sleeper)) === 'errored' && runLog(sleeper).includes("token in login doesn't match"), 'the login refused', ms(20000));
    await service.control('POST', '/__dev/scenario', { refuse_login: null });
    await sleep(PAST_WINDOW_MS);
    const before = (await reconnects()).length;

    bus.prepareForSleep(true);
    await sleep(500);
    assert.equal((await reconnects()).length, before, 'nothing on the way to sleep');
    assert.equal(await status(sleeper), 'errored');

    bus.prepareForSleep(false);
    await waitFor(async () => (await status(sleeper)) === 'running', 'the tunnel connected after the wake-up', ms(20000));
    assert.deepEqual((await reconnects()).slice(before), [{ reason: 'resume', tunnelIds: [String(sleeper)] }]);
    assert.equal(count(runLog(sleeper), '系统已从睡眠中唤醒，立即重新连接'), 1);
    assert.equal(await status(linked), 'running', 'the running tunnel left alone');
  });
});
