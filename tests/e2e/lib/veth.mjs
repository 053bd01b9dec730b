// A far side of the network for a test inside its own namespace (lib/netns.sh):
// a second namespace joined to this one by a veth pair, holding a relay to a
// port on this side's loopback. What connects to the far address reaches that
// port only across the pair, so taking this side's end down cuts it off as a
// lost network would, and bringing it up gives the kernel's own link events.
import { execFileSync, spawn } from 'node:child_process';
import { readlinkSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from './harness.mjs';

const relayScript = join(import.meta.dirname, 'relay.mjs');
export const NEAR_ADDR = '10.77.0.1';
export const FAR_ADDR = '10.77.0.2';
export const LINK = 'nvnear';

const ip = (...args) => execFileSync('ip', args, { stdio: ['ignore', 'ignore', 'pipe'] });

function startRelay(prefix, host, port, toHost, toPort) {
  const proc = spawn(prefix[0], [...prefix.slice(1), process.execPath, relayScript, host, String(port), toHost, String(toPort)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const ready = new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (c) => {
      out += c;
      const m = /ready (\d+)/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    proc.once('exit', (code) => reject(new Error(`relay ${host}:${port} ended (${code})`)));
  });
  return { proc, ready };
}

/**
 * Sets up the pair and the relays; `port` on the far address leads to 127.0.0.1:`targetPort` here.
 * Returns { addr, port, down(), up(), flap(n), stop() }.
 */
export async function startFarSide({ targetPort, port }) {
  // The far namespace lives as long as this process in it.
  const holder = spawn('unshare', ['--net', 'sleep', 'infinity'], { stdio: 'ignore' });
  const own = readlinkSync('/proc/self/ns/net');
  await waitFor(() => {
    try {
      return readlinkSync(`/proc/${holder.pid}/ns/net`) !== own;
    } catch {
      return false;
    }
  }, 'the far namespace');
  const far = ['nsenter', `--net=/proc/${holder.pid}/ns/net`];
  const relays = [];
  const stop = () => {
    for (const r of relays) r.proc.kill('SIGKILL');
    holder.kill('SIGKILL');
    try {
      ip('link', 'del', LINK);
    } catch {
      // went with the far namespace
    }
  };
  try {
    ip('link', 'add', LINK, 'type', 'veth', 'peer', 'name', 'nvfar', 'netns', String(holder.pid));
    ip('addr', 'add', `${NEAR_ADDR}/24`, 'dev', LINK);
    ip('link', 'set', LINK, 'up');
    execFileSync(far[0], [...far.slice(1), 'sh', '-c', `ip link set lo up && ip addr add ${FAR_ADDR}/24 dev nvfar && ip link set nvfar up`]);
    // Back across the pair to this side, then to the loopback port.
    const near = startRelay(['env'], NEAR_ADDR, 0, '127.0.0.1', targetPort);
    relays.push(near);
    const farRelay = startRelay(far, FAR_ADDR, port, NEAR_ADDR, await near.ready);
    relays.push(farRelay);
    await farRelay.ready;
  } catch (e) {
    stop();
    throw e;
  }
  return {
    addr: FAR_ADDR,
    port,
    down: () => ip('link', 'set', LINK, 'down'),
    up: () => ip('link', 'set', LINK, 'up'),
    /** `n` times down and up again, in one go (one `ip -batch`), ending up. */
    flap: (n) =>
      execFileSync('ip', ['-batch', '-'], { input: Array.from({ length: n }, () => `link set ${LINK} down\nlink set ${LINK} up\n`).join('') }),
    stop,
  };
}
