// The stand-in agent kept honest: the same scenarios run with frp's real client
// against a real frps and with the stand-in agent against the built-in node, and
// what the program makes of each (status sequence, proxy map, the levels of the
// lines it reads, what the detail page shows) must be the same.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { after, before, describe, it } from 'node:test';
import { startSignedIn, tearDown } from './lib/account.mjs';
import { ms, sleep, waitFor } from './lib/harness.mjs';
import { programWithRealAgent, processesWith, realFrp, realFrpMissing } from './lib/real-agent.mjs';
import { API_URL, startService } from './lib/service.mjs';

if (!realFrp) console.log(`agent differential test skipped: ${realFrpMissing}`);

const TUNNEL = '1004'; // 游戏服: one TCP port (tcp_2007, 25565 → 27601) on node 301
const PROXY = 'tcp_2007';

// The phrases the program reads an agent by. How each agent notices a lost
// connection differs in words ("heartbeat timeout" or "try to connect to server"),
// so only its effect, the status, is compared.
const PHRASES = [
  'login to server success',
  'proxy added',
  'start proxy success',
  'start error',
  'connect to server error',
  'login to the server failed',
  "token in login doesn't match token from configuration",
];

/** Status sequence without repeats, the proxy map as it stands, and each phrase with its level, in order of first appearance. */
function reading(events) {
  const statuses = [];
  let proxies = null;
  const lines = [];
  for (const { name, p } of events) {
    if (p.tunnelId !== TUNNEL) continue;
    if (name === 'frpc://status' && statuses.at(-1) !== p.status) statuses.push(p.status);
    // As in the program, a tunnel that leaves running has no proxies until they start again.
    if (name === 'frpc://status' && p.status !== 'running') proxies = null;
    if (name === 'frpc://proxies') proxies = p.proxies;
    if (name === 'frpc://log') {
      const phrase = PHRASES.find((x) => p.m.includes(x));
      const entry = phrase && `${p.lv} ${phrase}`;
      if (entry && !lines.includes(entry)) lines.push(entry);
    }
  }
  return { statuses, proxies, lines };
}

const SCENARIOS = {
  async login(run) {
    await run.start();
    await run.until(() => run.proxies()?.[PROXY] === true, 'the proxy started');
  },
  async 'refused proxy'(run) {
    await run.service.control('POST', '/__dev/scenario', { proxy_error: { name: PROXY, reason: 'port not allowed' } });
    await run.start();
    await run.until(() => run.proxies()?.[PROXY] === false, 'the proxy refused');
  },
  async 'server gone and back'(run) {
    await run.start();
    await run.until(() => run.proxies()?.[PROXY] === true, 'the proxy started');
    await run.service.control('POST', '/__dev/node', { node_id: 301, down: true });
    await run.until(async () => (await run.status()) === 'errored', 'errored while the node is down');
    await sleep(ms(3000));
    await run.service.control('POST', '/__dev/node', { node_id: 301, down: false });
    await run.until(() => run.proxies()?.[PROXY] === true, 'the proxy started again', ms(60000));
  },
  async 'refused credential'(run) {
    await run.service.control('POST', '/__dev/scenario', { refuse_login: { tunnel_id: Number(TUNNEL) } });
    await run.start();
    await run.until(async () => (await run.status()) === 'errored' && run.agents() === 0, 'errored and the agent gone');
    await sleep(ms(3000));
    assert.equal(run.agents(), 0, `${run.kind}: no relaunch`);
  },
};

/** Runs every scenario with one kind of agent; resolves with what the program made of each. */
async function observe(kind) {
  const service = await startService({ frps: kind === 'real' });
  const program = kind === 'real' ? programWithRealAgent() : null;
  const echo = createServer((s) => s.pipe(s));
  await new Promise((r) => echo.listen(25565, '127.0.0.1', r));
  let app;
  let dirs;
  try {
    ({ app, dirs } = await startSignedIn(service, program ? { binary: program.binary } : {}));
    await app.evaluate('console', async (names) => {
      window.__agentEvents = [];
      for (const name of names) await window.__NORVANE__.listen(name, (p) => window.__agentEvents.push({ name, p }));
    }, ['frpc://status', 'frpc://proxies', 'frpc://log']);
    await app.evaluate('console', (id) => (location.hash = `#/tunnels/${id}`), TUNNEL);
    await waitFor(() => app.evaluate('console', () => /隧道启动/.test(document.querySelector('.nv-page-header')?.innerText ?? '')), 'the detail page');

    let events = [];
    const run = {
      kind,
      service,
      start: () => app.invoke('console', 'frpc_sync', { tunnelId: TUNNEL, baseUrl: API_URL }),
      status: () => app.invoke('console', 'frpc_status', { tunnelId: TUNNEL }),
      proxies: () => reading(events).proxies,
      agents: () => processesWith(`${dirs.appConfig}/frpc/`).filter((p) => p.cmd.includes(' -c ')).length,
      async until(fn, what, timeout = ms(30000)) {
        await waitFor(async () => {
          events = await app.evaluate('console', () => window.__agentEvents);
          return fn();
        }, `${kind}: ${what}`, timeout);
      },
    };
    const seen = {};
    for (const [name, act] of Object.entries(SCENARIOS)) {
      await app.evaluate('console', () => (window.__agentEvents = []));
      events = [];
      await act(run);
      await sleep(ms(500));
      events = await app.evaluate('console', () => window.__agentEvents);
      const header = await app.evaluate('console', () => document.querySelector('.nv-page-header')?.innerText ?? '');
      const ports = await app.evaluate('console', () => [...document.querySelectorAll('.nv-td-port-state')].map((c) => c.innerText));
      seen[name] = { ...reading(events), header: header.split('\n').find((l) => l.includes('条映射')) ?? header, ports };
      await app.invoke('console', 'frpc_stop', { tunnelId: TUNNEL });
      await service.control('POST', '/__dev/scenario', { clear: true });
      await waitFor(() => run.agents() === 0, `${kind}: the agent stopped`);
    }
    return seen;
  } finally {
    echo.close();
    await tearDown({ app, service, dirs });
    program?.remove();
  }
}

describe('the stand-in agent and the real one, read by the program', { skip: !realFrp }, () => {
  let real;
  let standIn;
  before(async () => {
    real = await observe('real');
    standIn = await observe('stand-in');
  });
  after(() => {
    if (process.env.NV_E2E_KEEP) console.log(JSON.stringify({ real, standIn }, null, 2));
  });

  for (const name of Object.keys(SCENARIOS)) {
    it(`${name}: the same statuses, proxies, levels and page`, () => {
      assert.deepEqual(standIn[name], real[name]);
    });
  }

  it('the scenarios say what they should', () => {
    assert.deepEqual(real.login.statuses, ['starting', 'running']);
    assert.deepEqual(real['refused proxy'].proxies, { [PROXY]: false });
    assert.deepEqual(real['server gone and back'].statuses, ['starting', 'running', 'errored', 'running']);
    assert.deepEqual(real['refused credential'].statuses, ['starting', 'errored']);
    assert.ok(real['refused credential'].lines.includes('ERR login to the server failed'));
  });
});
