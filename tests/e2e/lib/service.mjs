// The local stand-in of the hosted service on its fixed development ports (the
// UI is built against them), with its test controls under /__dev/.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ms, repoRoot, sleep } from './harness.mjs';
import { realFrp, realFrpMissing } from './real-agent.mjs';

export const API_URL = 'https://api.norvane.localhost:18443';
export const DASHBOARD_URL = 'http://dash.norvane.localhost:18080';
export const API_HOST = 'api.norvane.localhost';
export const API_PORT = 18443;
export const SEED_KEY = 'nvk_dev_0123456789abcdef0123456789abcdef';

const startScript = join(repoRoot, 'devservice/start');

function holders() {
  const r = spawnSync('ss', ['-ltnpH', 'sport = :18443 or sport = :18080 or sport = :17000 or sport = :17080 or sport = :17443'], {
    encoding: 'utf8',
  });
  return (r.stdout || '').trim();
}

// One attempt: resolves with the process and its ready line, or { busy } when a
// fixed port is taken (exit code 2).
function launch(data, frps, frpsHeartbeatTimeout) {
  const args = [
    '--data',
    data,
    ...(frps ? ['--frps', realFrp.frps] : []),
    ...(frps && frpsHeartbeatTimeout ? ['--frps-heartbeat-timeout', String(frpsHeartbeatTimeout)] : []),
  ];
  const proc = spawn(startScript, args, { detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      kill(proc, 'SIGKILL');
      reject(new Error(`the stand-in service was not ready in time:\n${out}${err}`));
    }, ms(30000));
    proc.stdout.on('data', (c) => {
      out += c;
      const line = out.split('\n').find((l) => l.startsWith('ready '));
      if (line) {
        clearTimeout(timer);
        resolve({ proc, line });
      }
    });
    proc.stderr.on('data', (c) => (err += c));
    proc.once('exit', (code) => {
      clearTimeout(timer);
      if (code === 2 && /in use/.test(err)) resolve({ busy: err.trim() });
      else reject(new Error(`the stand-in service ended (code ${code}) before it was ready:\n${out}${err}`));
    });
  });
}

// A wait that does not keep the test process alive once nothing else does.
const grace = (n) => new Promise((r) => setTimeout(r, n).unref());

function kill(proc, signal) {
  try {
    process.kill(-proc.pid, signal);
  } catch {
    // already gone
  }
}

/**
 * Starts the stand-in. The ports are fixed, so while another run holds them
 * this waits (another test file or suite may be using them for a while).
 * `frps`: the node is frp's real server (where this machine has it), for the real
 * agent; otherwise the built-in node, which only the stand-in agent speaks to.
 * `frpsHeartbeatTimeout`: seconds that frps keeps the session of an agent it no
 * longer hears from (otherwise until the connection's keep-alive fails).
 */
export async function startService({ portWait = ms(300000), frps = false, frpsHeartbeatTimeout = null } = {}) {
  if (frps && !realFrp) throw new Error(`no real frp server: ${realFrpMissing}`);
  const data = mkdtempSync(join(tmpdir(), 'nv-e2e-service-'));
  const end = Date.now() + portWait;
  let started;
  for (;;) {
    started = await launch(data, frps, frpsHeartbeatTimeout);
    if (!started.busy) break;
    if (Date.now() > end) {
      rmSync(data, { recursive: true, force: true });
      throw new Error(`the fixed development ports stay taken (${started.busy}); held by:\n${holders()}`);
    }
    await sleep(1000);
  }
  const { proc, line } = started;
  const [, api, dash, caFile] = line.trim().split(/\s+/);
  const ca = readFileSync(caFile);
  const exit = new Promise((r) => proc.once('exit', r));
  proc.stdout.resume();
  proc.stderr.resume();

  /** A call to the service over HTTPS with the development CA; resolves { status, body }. */
  function call(method, path, { body, headers = {} } = {}) {
    const payload = body === undefined ? null : typeof body === 'string' ? body : JSON.stringify(body);
    return new Promise((resolve, reject) => {
      const req = request(
        {
          host: '127.0.0.1',
          port: API_PORT,
          servername: API_HOST,
          ca,
          method,
          path,
          headers: {
            Host: `${API_HOST}:${API_PORT}`,
            ...(payload !== null ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(payload) } : {}),
            ...headers,
          },
          timeout: ms(15000),
          agent: false,
        },
        (res) => {
          let text = '';
          res.setEncoding('utf8');
          res.on('data', (c) => (text += c));
          res.on('end', () => {
            let parsed = text;
            try {
              parsed = JSON.parse(text);
            } catch {
              // plain text answers stay text
            }
            resolve({ status: res.statusCode, body: parsed });
          });
        },
      );
      req.on('timeout', () => req.destroy(new Error(`${method} ${path} timed out`)));
      req.on('error', reject);
      if (payload !== null) req.write(payload);
      req.end();
    });
  }

  return {
    api,
    dash,
    caFile,
    call,
    /** A test control under /__dev/; throws unless it answers 200. */
    async control(method, path, body) {
      const r = await call(method, path, { body });
      if (r.status !== 200) throw new Error(`${method} ${path}: ${r.status} ${JSON.stringify(r.body)}`);
      return r.body;
    },
    /** The environment the program needs to trust this service and its update signatures. */
    env: { NV_DEV_CA: caFile, NV_DEV_UPDATE_KEY: join(data, 'update', 'minisign.pub') },
    async stop() {
      kill(proc, 'SIGTERM');
      await Promise.race([exit, grace(ms(5000))]);
      kill(proc, 'SIGKILL');
      rmSync(data, { recursive: true, force: true });
    },
  };
}
