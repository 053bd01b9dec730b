// Start-up benchmark: time to the first window's first paint, and total
// memory 15 s after start. Prints figures; never fails on a time.
//
//   node bench/startup/run.mjs            (NV_BENCH_RUNS=5, NORVANE_BIN=build/bin/norvane)
//
// First paint: the page's own "first-contentful-paint" entry (performance.timeOrigin
// + startTime, wall clock) minus the moment just before the process was spawned.
// Memory: PSS from /proc/<pid>/smaps_rollup summed over the program and every
// descendant (the QtWebEngineProcess helpers), with no debugger attached, so the
// hidden "console" window is frozen by then as in normal use.
import { readFileSync, readdirSync } from 'node:fs';
import { binary, sleep, startApp, waitFor } from '../../tests/e2e/lib/harness.mjs';

const runs = Number(process.env.NV_BENCH_RUNS) > 0 ? Number(process.env.NV_BENCH_RUNS) : 5;
const memoryAtMs = 15000;

function descendants(root) {
  const parent = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name may hold spaces and parentheses; fields resume after the last ')'.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(entry), Number(fields[1]));
    } catch {
      // the process ended meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, ppid] of parent) if (ppid === tree[i]) tree.push(pid);
  return tree;
}

function comm(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

async function once() {
  const app = await startApp();
  try {
    const page = await app.page('login');
    const paintAt = await waitFor(
      () =>
        page.evaluate(() => {
          const fcp = performance.getEntriesByName('first-contentful-paint')[0];
          return fcp ? performance.timeOrigin + fcp.startTime : null;
        }),
      'the first paint of "login"',
    );
    await app.detach();
    await sleep(Math.max(0, app.startedAt + memoryAtMs - Date.now()));
    // The harness runs the program inside a private session bus; count the program alone.
    const program = descendants(app.proc.pid).find((pid) => comm(pid) === 'norvane');
    const pids = program ? descendants(program) : [];
    const totalKiB = pids.reduce((sum, pid) => sum + pssKiB(pid), 0);
    return { firstPaintMs: paintAt - app.startedAt, memoryMiB: totalKiB / 1024, processes: pids.length };
  } finally {
    await app.stop();
  }
}

console.log(`norvane start-up benchmark: ${binary}, ${runs} runs`);
const results = [];
for (let i = 0; i < runs; i++) {
  const r = await once();
  results.push(r);
  console.log(
    `run ${i + 1}: first paint ${r.firstPaintMs.toFixed(0)} ms, memory ${r.memoryMiB.toFixed(1)} MiB PSS over ${r.processes} processes`,
  );
}
const paint = median(results.map((r) => r.firstPaintMs));
const memory = median(results.map((r) => r.memoryMiB));
console.log(`median first paint of the first window: ${paint.toFixed(0)} ms (goal 1000 ms)`);
console.log(`median total memory at 15 s: ${memory.toFixed(1)} MiB (goal 250 MB = 238.4 MiB)`);
