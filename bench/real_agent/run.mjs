// Twenty tunnels on frp's real client, against a real frps as the stand-in's node.
// Prints figures; never fails on a time.
//
//   tests/e2e/lib/netns.sh node bench/real_agent/run.mjs   (NV_BENCH_RUNS=3, NV_BENCH_TUNNELS=20, NV_BENCH_IDLE_S=30)
//
// - connected: from the moment the twenty starts are sent (frpc_sync, all at once,
//   as the tunnels list's "start all" would) until every tunnel reads running and
//   every proxy has started, seen through the console's events;
// - idle CPU: the program's own CPU time (user + system, /proc/<pid>/stat) while
//   the twenty run idle, as a share of one core;
// - memory: the program's PSS and RSS after the idle span, and the agents' summed RSS.
import { readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { startSignedIn, tearDown } from '../../tests/e2e/lib/account.mjs';
import { ms, sleep, waitFor } from '../../tests/e2e/lib/harness.mjs';
import { programWithRealAgent, processesWith, realFrp, realFrpMissing } from '../../tests/e2e/lib/real-agent.mjs';
import { API_URL, SEED_KEY, startService } from '../../tests/e2e/lib/service.mjs';

const num = (name, fallback) => (Number(process.env[name]) > 0 ? Number(process.env[name]) : fallback);
const runs = num('NV_BENCH_RUNS', 3);
// NV_BENCH_TUNNELS=0 gives the program's own idle figures for comparison.
const tunnels = process.env.NV_BENCH_TUNNELS && Number(process.env.NV_BENCH_TUNNELS) >= 0 ? Number(process.env.NV_BENCH_TUNNELS) : 20;
const idleS = num('NV_BENCH_IDLE_S', 30);
const TICKS = 100; // USER_HZ on Linux x86-64

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

function cpuTicks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]); // utime, stime
}

function kib(pid, file, key) {
  const m = new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/${file}`, 'utf8'));
  return m ? Number(m[1]) : 0;
}

async function once(service, program, echoPort) {
  await service.control('POST', '/__dev/reset');
  await service.control('POST', '/__dev/user', { plan_info: { tunnel_limit: tunnels + 10 } });
  const ids = [];
  for (let i = 0; i < tunnels; i++) {
    const r = await service.call('POST', '/user/tunnel/add', {
      body: { tunnel_name: `压测${i + 1}`, node_id: 101, port_relation: [{ protocol: 'tcp', local_port: echoPort }] },
      headers: { Authorization: SEED_KEY },
    });
    if (r.body.code !== 10000) throw new Error(`creating tunnel ${i + 1}: ${JSON.stringify(r.body)}`);
    ids.push(String(r.body.data.tunnel_id));
  }
  const { app, dirs } = await startSignedIn(service, { binary: program.binary });
  try {
    await app.evaluate('console', async () => {
      window.__live = { running: {}, proxies: {} };
      await window.__NORVANE__.listen('frpc://status', (p) => (window.__live.running[p.tunnelId] = p.status === 'running'));
      await window.__NORVANE__.listen('frpc://proxies', (p) => (window.__live.proxies[p.tunnelId] = Object.values(p.proxies).every(Boolean)));
    });
    const t0 = Date.now();
    await app.evaluate('console', (list, base) => Promise.all(list.map((tunnelId) => window.__NORVANE__.invoke('frpc_sync', { tunnelId, baseUrl: base }))), ids, API_URL);
    await waitFor(
      () => app.evaluate('console', (list) => list.every((id) => window.__live.running[id] && window.__live.proxies[id]), ids),
      `all ${tunnels} tunnels connected`,
      ms(120000),
      20,
    );
    const connectedMs = Date.now() - t0;

    const self = processesWith(program.binary).find((p) => p.cmd.startsWith(program.binary));
    await app.detach(); // no debugger attached while it idles, as in use
    const before = cpuTicks(self.pid);
    const started = Date.now();
    await sleep(idleS * 1000);
    const cpuPercent = ((cpuTicks(self.pid) - before) / TICKS / ((Date.now() - started) / 1000)) * 100;
    const agents = processesWith(`${dirs.appConfig}/frpc/`).filter((p) => p.cmd.includes(' -c '));
    return {
      connectedMs,
      cpuPercent,
      pssMiB: kib(self.pid, 'smaps_rollup', 'Pss') / 1024,
      rssMiB: kib(self.pid, 'status', 'VmRSS') / 1024,
      agents: agents.length,
      agentsRssMiB: agents.reduce((sum, p) => sum + kib(p.pid, 'status', 'VmRSS'), 0) / 1024,
    };
  } finally {
    await tearDown({ app, dirs });
  }
}

if (!realFrp) {
  console.log(`real-agent benchmark skipped: ${realFrpMissing}`);
  process.exit(0);
}
const service = await startService({ frps: true });
const program = programWithRealAgent();
const echo = createServer((s) => s.pipe(s));
await new Promise((r) => echo.listen(0, '127.0.0.1', r));
const results = [];
try {
  for (let i = 0; i < runs; i++) {
    const r = await once(service, program, echo.address().port);
    results.push(r);
    console.log(
      `run ${i + 1}: ${r.agents} agents; all connected in ${r.connectedMs} ms; idle CPU ${r.cpuPercent.toFixed(2)} % of a core; ` +
        `program PSS ${r.pssMiB.toFixed(1)} MiB, RSS ${r.rssMiB.toFixed(1)} MiB; agents RSS ${r.agentsRssMiB.toFixed(1)} MiB`,
    );
  }
} finally {
  echo.close();
  await service.stop();
  program.remove();
}
const m = (k) => median(results.map((r) => r[k]));
console.log(
  `median of ${runs} (${tunnels} tunnels, ${idleS} s idle): connected ${m('connectedMs')} ms; idle CPU ${m('cpuPercent').toFixed(2)} %; ` +
    `program PSS ${m('pssMiB').toFixed(1)} MiB, RSS ${m('rssMiB').toFixed(1)} MiB; agents RSS ${m('agentsRssMiB').toFixed(1)} MiB`,
);
