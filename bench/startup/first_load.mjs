// The console's first load, signed in, profiled as it happens: a browser-wide trace with
// V8's sampling profiler, started as soon as the DevTools endpoint answers (before the
// page's scripts run), read up to the first page with data (split at the first paint),
// summed by event, by script and by function. `trace.mjs` profiles a reload, which runs warm.
//
//   tests/e2e/lib/netns.sh node bench/startup/first_load.mjs   (NV_BENCH_RUNS=1)
//
// The raw trace is kept as build/startup-first-load-<n>.json for the DevTools performance panel.
// NV_SOURCE_MAPS=<outDir of `vite build --sourcemap hidden` of the same sources> also sums the
// time by package and original place (hidden maps leave the chunks' names and code as built).
// NV_TRACE_MORE=fonts,blink adds trace categories (the font lookups inside a layout, say).
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import WebSocket from '../../tests/e2e/node_modules/ws/index.js';
import { repoRoot, sleep, startApp, waitFor } from '../../tests/e2e/lib/harness.mjs';
import { withSeedKey } from '../../tests/e2e/lib/account.mjs';
import { startService } from '../../tests/e2e/lib/service.mjs';

const MARK = 'nv:console-first-page';
const mapsDir = process.env.NV_SOURCE_MAPS;
const maps = new Map();

/** The original place of a minified position, if a source map of that chunk is at hand. */
async function original(url, line, column) {
  if (!mapsDir) return null;
  const chunk = url.replace(/^.*\//, '');
  if (!maps.has(chunk)) {
    const { existsSync, readFileSync } = await import('node:fs');
    const { SourceMapConsumer } = await import(join(repoRoot, 'ui/node_modules/source-map-js/source-map.js'));
    const file = join(mapsDir, 'assets', `${chunk}.map`);
    maps.set(chunk, existsSync(file) ? new SourceMapConsumer(JSON.parse(readFileSync(file, 'utf8'))) : null);
  }
  const consumer = maps.get(chunk);
  if (!consumer) return null;
  const at = consumer.originalPositionFor({ line: line + 1, column });
  if (!at.source) return null;
  const source = at.source.replace(/^.*node_modules\//, '').replace(/^(\.\.\/)+/, '');
  return { source, name: at.name, line: at.line };
}
const runs = Number(process.env.NV_BENCH_RUNS) > 0 ? Number(process.env.NV_BENCH_RUNS) : 1;
const categories = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'v8.execute',
  'blink.user_timing',
  'loading',
  'disabled-by-default-v8.cpu_profiler',
  ...(process.env.NV_TRACE_MORE ? process.env.NV_TRACE_MORE.split(',') : []),
].join(',');

function mainThreadOf(events) {
  const names = events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  // The console's renderer is the one that set the mark.
  const mark = events.find((e) => e.name === MARK);
  const main = names.find((n) => mark && n.pid === mark.pid) ?? names[0];
  return main && { pid: main.pid, tid: main.tid, markTs: mark?.ts };
}

/** Sampled self time between two trace times, by script and by function. */
async function profile(events, pid, fromUs, toUs) {
  const nodes = new Map();
  const byScript = new Map();
  const byFn = new Map();
  const bySource = new Map();
  const byPackage = new Map();
  let ts = null;
  for (const e of events) {
    if (e.pid !== pid) continue;
    if (e.name === 'Profile') ts = e.args?.data?.startTime ?? ts;
    if (e.name !== 'ProfileChunk') continue;
    const d = e.args?.data ?? {};
    for (const n of d.cpuProfile?.nodes ?? []) nodes.set(n.id, n);
    const samples = d.cpuProfile?.samples ?? [];
    const deltas = d.timeDeltas ?? [];
    for (let i = 0; i < samples.length; i++) {
      ts += deltas[i] ?? 0;
      const next = deltas[i + 1] ?? 0;
      if (ts < fromUs || ts > toUs) continue;
      const f = nodes.get(samples[i])?.callFrame ?? { functionName: '?', url: '' };
      const script = f.url ? f.url.replace(/^.*\//, '') : `(${f.functionName || 'program'})`;
      byScript.set(script, (byScript.get(script) ?? 0) + next / 1000);
      const fn = `${f.functionName || '(anonymous)'} ${script}:${(f.lineNumber ?? 0) + 1}:${(f.columnNumber ?? 0) + 1}`;
      byFn.set(fn, (byFn.get(fn) ?? 0) + next / 1000);
      const o = f.url ? await original(f.url, f.lineNumber ?? 0, f.columnNumber ?? 0) : null;
      if (o) {
        const k = `${o.source}:${o.line}`;
        bySource.set(k, (bySource.get(k) ?? 0) + next / 1000);
        const pkg = o.source.startsWith('src/') ? o.source : o.source.split('/').slice(0, o.source.startsWith('@') ? 2 : 1).join('/');
        byPackage.set(pkg, (byPackage.get(pkg) ?? 0) + next / 1000);
      }
    }
  }
  const top = (m, n) => [...m.entries()].sort((a, b) => b[1] - a[1]).slice(0, n);
  return { byScript: top(byScript, 15), byFn: top(byFn, 30), bySource: top(bySource, 40), byPackage: top(byPackage, 25) };
}

/** Main-thread complete events between two times, summed by name. */
function byEvent(events, main, fromUs, toUs) {
  const m = new Map();
  for (const e of events) {
    if (e.ph !== 'X' || e.pid !== main.pid || e.tid !== main.tid || e.ts < fromUs || e.ts > toUs) continue;
    const cur = m.get(e.name) ?? { ms: 0, n: 0 };
    cur.ms += (e.dur ?? 0) / 1000;
    cur.n++;
    m.set(e.name, cur);
  }
  return [...m.entries()].sort((a, b) => b[1].ms - a[1].ms).slice(0, 20);
}

const service = await startService();
try {
  for (let run = 1; run <= runs; run++) {
    const file = join(repoRoot, `build/startup-first-load-${run}.json`);
    const app = await startApp({ ...withSeedKey(service), connect: false });
    let events;
    let fcp = null;
    let markAt = null;
    try {
      // A bare socket to the browser, not a full client: tracing starts a few milliseconds
      // after the endpoint answers, before the page's scripts run.
      const endpoint = await waitFor(
        async () =>
          app.alive() &&
          fetch(`http://127.0.0.1:${app.port}/json/version`).then((r) => (r.ok ? r.json() : null), () => null),
        'the DevTools endpoint',
        30000,
        5,
      );
      const ws = new WebSocket(endpoint.webSocketDebuggerUrl);
      await new Promise((resolve, reject) => ws.once('open', resolve).once('error', reject));
      const chunks = [];
      const complete = new Promise((resolve) =>
        ws.on('message', (text) => {
          const m = JSON.parse(text);
          if (m.method === 'Tracing.dataCollected') chunks.push(...m.params.value);
          if (m.method === 'Tracing.tracingComplete') resolve();
        }),
      );
      ws.send(JSON.stringify({ id: 1, method: 'Tracing.start', params: { traceConfig: { includedCategories: categories.split(',') }, transferMode: 'ReportEvents' } }));
      await app.attach();
      const page = await app.page('console');
      const at = await waitFor(() => page.evaluate((n) => performance.getEntriesByName(n)[0]?.startTime ?? null, MARK), MARK);
      fcp = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null);
      markAt = at;
      console.log(`run ${run}: first contentful paint at ${Math.round(fcp)}, ${MARK} at ${Math.round(at)} ms after navigation`);
      await sleep(300);
      ws.send(JSON.stringify({ id: 2, method: 'Tracing.end' }));
      await complete;
      ws.close();
      events = chunks;
      writeFileSync(file, JSON.stringify({ traceEvents: events }));
    } finally {
      await app.stop();
    }
    const main = mainThreadOf(events);
    if (!main) throw new Error('no renderer main thread in the trace');
    const end = main.markTs;
    // The console's navigation may start before tracing does: its first paint is placed by the page's own clock.
    const paint = fcp === null ? undefined : end - (markAt - fcp) * 1000;
    const started = events.filter((e) => e.pid === main.pid && e.ph === 'X' && e.tid === main.tid).map((e) => e.ts);
    const traceFrom = Math.min(...started);
    console.log(`  the trace starts ${Math.round((paint - traceFrom) / 1000)} ms before the first paint`);
    for (const [label, from, to] of [
      ['trace start → first paint', traceFrom, paint],
      ['first paint → first page with data', paint, end],
    ]) {
      if (from === undefined || to === undefined) continue;
      const p = await profile(events, main.pid, from, to);
      console.log(`  ${label}: main thread by event (ms, count)`);
      for (const [n, v] of byEvent(events, main, from, to)) console.log(`    ${v.ms.toFixed(1).padStart(8)} ${String(v.n).padStart(5)}  ${n}`);
      console.log(`  ${label}: sampled self time by script (ms)`);
      for (const [n, v] of p.byScript) console.log(`    ${v.toFixed(1).padStart(8)}  ${n}`);
      console.log(`  ${label}: by function (ms)`);
      for (const [n, v] of p.byFn) console.log(`    ${v.toFixed(1).padStart(8)}  ${n}`);
      if (!mapsDir) continue;
      console.log(`  ${label}: by package or source file (ms)`);
      for (const [n, v] of p.byPackage) console.log(`    ${v.toFixed(1).padStart(8)}  ${n}`);
      console.log(`  ${label}: by original place (ms)`);
      for (const [n, v] of p.bySource) console.log(`    ${v.toFixed(1).padStart(8)}  ${n}`);
    }
  }
} finally {
  await service.stop();
}
