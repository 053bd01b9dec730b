// Start-up benchmark, side by side with the anchor: the least Qt WebEngine program that
// shows one page through a custom scheme and a web channel (../shared/bench-anchor).
// Both are started the same way and interleaved; absolute times on a shared machine
// swing from run to run, so the ratios are the figures to read. Never fails on a time.
//
//   tests/e2e/lib/netns.sh node bench/startup/run.mjs
//     NV_BENCH_RUNS=5   rounds; each round starts the anchor, the program signed out
//                       and the program signed in, in a rotating order
//     NORVANE_BIN       the program (build/bin/norvane)
//     NV_ANCHOR_DIR     the anchor's sources (../shared/bench-anchor beside the repository)
//
// Every start: its own Xvfb display, fresh folders, a private session bus with a keyring,
// remote debugging on. First paint: the page's own "first-contentful-paint" entry
// (performance.timeOrigin + startTime, wall clock) minus the moment just before the
// spawn. Memory: PSS from /proc/<pid>/smaps_rollup summed over the process and all its
// descendants 15 s after the spawn, with the debugger detached (so the program's hidden
// window is frozen as in normal use). Signed in: the spawn until the console's first page
// is on screen with its loaders' data (the page's "nv:console-first-page" mark).
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { binary, repoRoot, sleep, startApp, waitFor } from '../../tests/e2e/lib/harness.mjs';
import { withSeedKey } from '../../tests/e2e/lib/account.mjs';
import { startService } from '../../tests/e2e/lib/service.mjs';

const runs = Number(process.env.NV_BENCH_RUNS) > 0 ? Number(process.env.NV_BENCH_RUNS) : 5;
const anchorDir = resolve(process.env.NV_ANCHOR_DIR || join(repoRoot, '../shared/bench-anchor'));
const memoryAtMs = 15000;

/** Builds the anchor once into build/bench-anchor; returns its executable. */
function buildAnchor() {
  if (!existsSync(join(anchorDir, 'CMakeLists.txt'))) {
    throw new Error(`no anchor sources in ${anchorDir} (set NV_ANCHOR_DIR)`);
  }
  const out = join(repoRoot, 'build/bench-anchor');
  const quiet = { stdio: ['ignore', 'ignore', 'inherit'] };
  execFileSync('cmake', ['-S', anchorDir, '-B', out, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release'], quiet);
  execFileSync('cmake', ['--build', out], quiet);
  return join(out, 'anchor-qt-hello');
}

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

/** Summed PSS of the named process (inside the harness's session wrapper) and its descendants. */
function treeMemory(app, name) {
  const main = descendants(app.proc.pid).find((pid) => comm(pid) === name.slice(0, 15));
  const pids = main ? descendants(main) : [];
  return { memoryMiB: pids.reduce((sum, pid) => sum + pssKiB(pid), 0) / 1024, processes: pids.length };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

/** Wall-clock time of a performance entry of the page, once it exists. */
function entryTime(page, name, what) {
  return waitFor(
    () =>
      page.evaluate((n) => {
        const e = performance.getEntriesByName(n)[0];
        return e ? performance.timeOrigin + e.startTime : null;
      }, name),
    what,
    30000,
    20,
  );
}

async function measureMemory(app, name) {
  await app.detach();
  await sleep(Math.max(0, app.startedAt + memoryAtMs - Date.now()));
  return treeMemory(app, name);
}

// The program starts its web engine with these switches (software drawing, one renderer
// per site); the anchor runs once as it is and once with the same switches.
const PROGRAM_ENGINE_FLAGS = '--disable-gpu --process-per-site';

async function anchorRun(anchor, flags) {
  // The anchor quits at its first paint unless told to stay; keep it past the memory sample.
  const env = { ANCHOR_STAY_MS: String(memoryAtMs + 30000), QTWEBENGINE_CHROMIUM_FLAGS: flags };
  const app = await startApp({ binary: anchor, env });
  try {
    const page = await waitFor(async () => (await app.browser.pages())[0], 'the anchor page');
    const paintAt = await entryTime(page, 'first-contentful-paint', 'the anchor first paint');
    return { firstPaintMs: paintAt - app.startedAt, ...(await measureMemory(app, 'anchor-qt-hello')) };
  } finally {
    await app.stop();
  }
}

async function signedOutRun() {
  const app = await startApp();
  try {
    const page = await app.page('login');
    const paintAt = await entryTime(page, 'first-contentful-paint', 'the first paint of "login"');
    return { firstPaintMs: paintAt - app.startedAt, ...(await measureMemory(app, 'norvane')) };
  } finally {
    await app.stop();
  }
}

async function signedInRun(service) {
  const app = await startApp(withSeedKey(service));
  try {
    const page = await app.page('console');
    const paintAt = await entryTime(page, 'first-contentful-paint', 'the first paint of "console"');
    const dataAt = await entryTime(page, 'nv:console-first-page', 'the console first page with data');
    return { firstPaintMs: paintAt - app.startedAt, firstPageMs: dataAt - app.startedAt };
  } finally {
    await app.stop();
  }
}

const fmt = (n, d = 0) => (Number.isFinite(n) ? n.toFixed(d) : '—');

const anchor = buildAnchor();
const service = await startService();
console.log(`start-up side by side: ${binary} against ${anchor}; ${runs} interleaved rounds`);
const kinds = {
  anchor: () => anchorRun(anchor, PROGRAM_ENGINE_FLAGS),
  anchorAsIs: () => anchorRun(anchor, null),
  program: () => signedOutRun(),
  signedIn: () => signedInRun(service),
};
const order = Object.keys(kinds);
const results = Object.fromEntries(order.map((k) => [k, []]));
try {
  for (let round = 0; round < runs; round++) {
    const line = [];
    for (let k = 0; k < order.length; k++) {
      const kind = order[(round + k) % order.length];
      const r = await kinds[kind]();
      results[kind].push(r);
      if (kind === 'signedIn') line.push(`signed in: paint ${fmt(r.firstPaintMs)} ms, first page ${fmt(r.firstPageMs)} ms`);
      else line.push(`${kind}: paint ${fmt(r.firstPaintMs)} ms, ${fmt(r.memoryMiB, 1)} MiB/${r.processes}`);
    }
    console.log(`round ${round + 1}: ${line.join('; ')}`);
  }
} finally {
  await service.stop();
}

const med = (kind, field) => median(results[kind].map((r) => r[field]));
// Ratios of each round's own pair (started a minute apart at most, under similar load),
// then their median; the ratio of the medians is given beside it.
function ratio(kind, field, anchorKind, anchorField) {
  const ofMedians = med(kind, field) / med(anchorKind, anchorField);
  const ofRounds = median(results[kind].map((r, i) => r[field] / results[anchorKind][i][anchorField]));
  return `${fmt(ofRounds, 2)}x (medians ${fmt(ofMedians, 2)}x)`;
}
console.log('');
console.log(`medians of ${runs} rounds:`);
console.log(`  anchor, the program's engine switches: first paint ${fmt(med('anchor', 'firstPaintMs'))} ms, ${fmt(med('anchor', 'memoryMiB'), 1)} MiB`);
console.log(`  anchor as it is:                       first paint ${fmt(med('anchorAsIs', 'firstPaintMs'))} ms, ${fmt(med('anchorAsIs', 'memoryMiB'), 1)} MiB`);
console.log(`  program, signed out ("login"):         first paint ${fmt(med('program', 'firstPaintMs'))} ms, ${fmt(med('program', 'memoryMiB'), 1)} MiB`);
console.log(`  program, signed in ("console"):        first paint ${fmt(med('signedIn', 'firstPaintMs'))} ms, first page with data ${fmt(med('signedIn', 'firstPageMs'))} ms`);
console.log('ratios to the anchor (median of the rounds\' ratios):        same switches         anchor as it is');
for (const [what, kind, field, anchorField, goal] of [
  ['first paint, "login"', 'program', 'firstPaintMs', 'firstPaintMs', '≤ 1.2x'],
  ['memory at 15 s', 'program', 'memoryMiB', 'memoryMiB', '≤ 1.1x'],
  ['signed in: first page with data / anchor first paint', 'signedIn', 'firstPageMs', 'firstPaintMs', '≤ 1.5x'],
]) {
  console.log(`  ${what.padEnd(55)} ${ratio(kind, field, 'anchor', anchorField).padEnd(22)} ${ratio(kind, field, 'anchorAsIs', anchorField)}   goal ${goal}`);
}
