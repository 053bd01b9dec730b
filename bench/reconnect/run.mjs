// Link-up → connected and link-up → port open after a long outage, with the program's
// reconnect and without it (NV_NETWORK_MEND=0: the agent's own retries alone). frp's
// real client reaches a real frps across a veth pair (tests/e2e/lib/veth.mjs); the node
// drops a silent agent's session after NV_BENCH_NODE_TIMEOUT_S and the program is told
// the same. Each run takes the link down under a connected tunnel, waits until the loss
// is noticed and NV_BENCH_DOWN_S more (past the node's timeout, so the program replaces
// the agent), brings the link up and times until the tunnel reads running again and
// until a connection to its port on the node echoes through the tunnel. Prints figures;
// never fails on a time.
//
//   tests/e2e/lib/netns.sh node bench/reconnect/run.mjs
//   (NV_BENCH_RUNS=3, NV_BENCH_DOWN_S=15, NV_BENCH_NODE_TIMEOUT_S=3)
import { createServer } from 'node:net';
import { echoesThrough } from '../../tests/e2e/lib/echo.mjs';
import { startSignedIn, tearDown } from '../../tests/e2e/lib/account.mjs';
import { ms, sleep, waitFor } from '../../tests/e2e/lib/harness.mjs';
import { programWithRealAgent, realFrp, realFrpMissing } from '../../tests/e2e/lib/real-agent.mjs';
import { API_URL, SEED_KEY, startService } from '../../tests/e2e/lib/service.mjs';
import { startFarSide } from '../../tests/e2e/lib/veth.mjs';

const num = (name, fallback) => (Number(process.env[name]) > 0 ? Number(process.env[name]) : fallback);
const runs = num('NV_BENCH_RUNS', 3);
const downS = num('NV_BENCH_DOWN_S', 15);
const nodeTimeoutS = num('NV_BENCH_NODE_TIMEOUT_S', 3);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

async function mode(service, program, far, tunnelId, remotePort, mend) {
  const env = { NV_NODE_SESSION_TIMEOUT_SECONDS: String(nodeTimeoutS), ...(mend ? {} : { NV_NETWORK_MEND: '0' }) };
  const { app, dirs } = await startSignedIn(service, { binary: program.binary, env });
  const status = () => app.invoke('console', 'frpc_status', { tunnelId });
  const portOpen = () => echoesThrough(remotePort);
  const times = [];
  try {
    await app.invoke('console', 'frpc_sync', { tunnelId, baseUrl: API_URL });
    await waitFor(async () => (await status()) === 'running', 'connected', ms(30000));
    await waitFor(portOpen, 'the port open', ms(60000));
    for (let i = 0; i < runs; i++) {
      far.down();
      await waitFor(async () => (await status()) === 'errored', 'the loss noticed', ms(30000));
      await sleep(downS * 1000);
      const upAt = Date.now();
      far.up();
      await waitFor(async () => (await status()) === 'running', 'connected again', ms(120000), 20);
      const connected = Date.now() - upAt;
      await waitFor(portOpen, 'the port open again', ms(180000), 20);
      times.push({ connected, port: Date.now() - upAt });
      console.log(
        `${mend ? 'with the reconnect' : 'agent alone'}, run ${i + 1}: connected ${connected} ms, port open ${times.at(-1).port} ms after link-up`,
      );
      await sleep(3000); // past the watcher's coalescing window
    }
  } finally {
    await tearDown({ app, dirs });
  }
  return times;
}

if (!realFrp) {
  console.log(`reconnect benchmark skipped: ${realFrpMissing}`);
  process.exit(0);
}
const service = await startService({ frps: true, frpsHeartbeatTimeout: nodeTimeoutS });
const node = (await service.control('GET', '/__dev/state')).node;
const far = await startFarSide({ targetPort: node.port, port: 17000 });
const program = programWithRealAgent();
const echo = createServer((s) => s.pipe(s));
await new Promise((r) => echo.listen(0, '127.0.0.1', r));
try {
  const r = await service.call('POST', '/user/tunnel/add', {
    body: { tunnel_name: '测速', node_id: 101, port_relation: [{ protocol: 'tcp', local_port: echo.address().port }] },
    headers: { Authorization: SEED_KEY },
  });
  const tunnelId = String(r.body.data.tunnel_id);
  // To the far address.
  const served = await service.call('GET', `/user/tunnel/config?tunnel_id=${tunnelId}`, { headers: { Authorization: SEED_KEY } });
  const remotePort = Number(/^remotePort = (\d+)$/m.exec(served.body)[1]);
  const body = served.body.replace(/^serverAddr = .*$/m, `serverAddr = "${far.addr}"`);
  await service.control('POST', '/__dev/scenario', { config: { body } });
  const withMend = await mode(service, program, far, tunnelId, remotePort, true);
  const alone = await mode(service, program, far, tunnelId, remotePort, false);
  const m = (list, key) => median(list.map((t) => t[key]));
  console.log(
    `median of ${runs} (link down ${downS} s after the loss was noticed, node timeout ${nodeTimeoutS} s), link-up → connected / port open: ` +
      `${m(withMend, 'connected')} / ${m(withMend, 'port')} ms with the reconnect, ` +
      `${m(alone, 'connected')} / ${m(alone, 'port')} ms with the agent's own retries`,
  );
} finally {
  echo.close();
  await service.stop();
  far.stop();
  program.remove();
}
