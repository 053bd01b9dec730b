// Where the first load's time goes: the page's own timing of its first load, then a CDP
// trace of a reload (the closest a debugger can get to the first load, which starts
// before it can attach), summed by event, with the bridge calls the loaders make.
//
//   tests/e2e/lib/netns.sh node bench/startup/trace.mjs [login|console]
//
// "console" starts signed in (the stand-in's seed key in the keyring) and follows the
// console's first page with data; "login" (the default) the sign-in window. The raw trace
// is written to build/startup-trace-<window>.json for chrome://tracing or Perfetto.
import { readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot, startApp, waitFor } from '../../tests/e2e/lib/harness.mjs';
import { withSeedKey } from '../../tests/e2e/lib/account.mjs';
import { startService } from '../../tests/e2e/lib/service.mjs';

const label = process.argv[2] === 'console' ? 'console' : 'login';
const doneMark = label === 'console' ? 'nv:console-first-page' : 'first-contentful-paint';

// Records each bridge call's command, its URL for api_request, and when it started and ended.
function recordBridgeCalls() {
  const calls = [];
  window.__nvBridgeCalls = calls;
  const wrap = (b) => {
    const original = b.invoke.bind(b);
    try {
      b.invoke = (cmd, args) => {
        const entry = { cmd, url: args?.url, start: performance.now(), end: null };
        calls.push(entry);
        const p = original(cmd, args);
        const done = () => (entry.end = performance.now());
        p.then(done, done);
        return p;
      };
    } catch {
      // a frozen bridge: no call list
    }
  };
  if (window.__NORVANE__) wrap(window.__NORVANE__);
}

function firstLoadTiming() {
  const nav = performance.getEntriesByType('navigation')[0];
  const round = (n) => Math.round(n);
  return {
    navigation: nav && {
      responseEnd: round(nav.responseEnd),
      domInteractive: round(nav.domInteractive),
      domContentLoaded: round(nav.domContentLoadedEventEnd),
      load: round(nav.loadEventEnd),
    },
    paints: performance.getEntriesByType('paint').map((e) => [e.name, round(e.startTime)]),
    marks: performance.getEntriesByType('mark').map((e) => [e.name, round(e.startTime)]),
    resources: performance
      .getEntriesByType('resource')
      .map((e) => [e.name.replace(/^.*\//, ''), e.initiatorType, round(e.startTime), round(e.responseEnd)]),
  };
}

function assetSizes() {
  const dir = join(repoRoot, 'ui/dist/assets');
  try {
    return readdirSync(dir)
      .map((f) => [f, statSync(join(dir, f)).size])
      .sort((a, b) => b[1] - a[1]);
  } catch {
    return [];
  }
}

/** Complete events of the renderer's main thread, summed by name. */
function summarise(trace) {
  const events = trace.traceEvents ?? trace;
  const mainThreads = new Set(
    events
      .filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
      .map((e) => `${e.pid}:${e.tid}`),
  );
  const byName = new Map();
  for (const e of events) {
    if (e.ph !== 'X' || !mainThreads.has(`${e.pid}:${e.tid}`)) continue;
    const k = e.name === 'v8.compile' || e.name === 'v8.compileModule' ? `${e.name}` : e.name;
    const cur = byName.get(k) ?? { ms: 0, n: 0 };
    cur.ms += (e.dur ?? 0) / 1000;
    cur.n += 1;
    byName.set(k, cur);
  }
  return [...byName.entries()].sort((a, b) => b[1].ms - a[1].ms).slice(0, 18);
}

/** Self time of the sampled profile by function and script, largest first. */
function selfTimes(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const perSample = new Map();
  for (let i = 0; i < profile.samples.length; i++) {
    const dt = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    perSample.set(profile.samples[i], (perSample.get(profile.samples[i]) ?? 0) + dt);
  }
  const byName = new Map();
  for (const [id, ms] of perSample) {
    const f = byId.get(id).callFrame;
    const name = `${f.functionName || '(anonymous)'} ${f.url.replace(/^.*\//, '')}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
    byName.set(name, (byName.get(name) ?? 0) + ms);
  }
  return [...byName.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25);
}

const service = label === 'console' ? await startService() : null;
const app = await startApp(
  label === 'console' ? withSeedKey(service) : {},
);
try {
  const page = await app.page(label);
  const firstMarkAt = await waitFor(
    () => page.evaluate((n) => performance.getEntriesByName(n)[0]?.startTime ?? null, doneMark),
    doneMark,
  );
  const first = await page.evaluate(firstLoadTiming);
  console.log(`first load of "${label}" (ms from navigation start; spawn to navigation start ${Math.round(
    (await page.evaluate(() => performance.timeOrigin)) - app.startedAt,
  )} ms):`);
  console.log(`  ${doneMark} at ${Math.round(firstMarkAt)}`);
  console.log(`  navigation ${JSON.stringify(first.navigation)}`);
  console.log(`  paints ${JSON.stringify(first.paints)} marks ${JSON.stringify(first.marks)}`);
  for (const r of first.resources) console.log(`  resource ${r[0]} (${r[1]}) ${r[2]}–${r[3]}`);
  console.log('assets on disk (bytes):');
  for (const [f, size] of assetSizes()) console.log(`  ${String(size).padStart(8)} ${f}`);

  await page.evaluateOnNewDocument(recordBridgeCalls);
  const cdp = await page.target().createCDPSession();
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  await page.tracing.start({
    categories: ['devtools.timeline', 'v8', 'v8.execute', 'blink', 'blink.user_timing', 'loading', 'disabled-by-default-devtools.timeline'],
  });
  await page.reload({ waitUntil: 'load' });
  await waitFor(() => page.evaluate((n) => performance.getEntriesByName(n)[0]?.startTime ?? null, doneMark), doneMark);
  const raw = await page.tracing.stop();
  const { profile } = await cdp.send('Profiler.stop');
  const reload = await page.evaluate(firstLoadTiming);
  const calls = await page.evaluate(() => window.__nvBridgeCalls ?? []);
  const out = join(repoRoot, `build/startup-trace-${label}.json`);
  writeFileSync(out, raw);
  console.log(`reload, traced (${out}):`);
  console.log(`  paints ${JSON.stringify(reload.paints)} marks ${JSON.stringify(reload.marks)}`);
  console.log('  renderer main thread, summed by event (ms, count):');
  for (const [name, v] of summarise(JSON.parse(raw.toString()))) console.log(`    ${v.ms.toFixed(1).padStart(8)} ${String(v.n).padStart(5)}  ${name}`);
  console.log('  script, by self time (sampled, ms):');
  for (const [name, v] of selfTimes(profile)) console.log(`    ${v.toFixed(1).padStart(8)}  ${name}`);
  console.log('  bridge calls during the reload (ms from navigation start):');
  for (const c of calls) {
    const end = c.end === null ? 'pending' : Math.round(c.end);
    console.log(`    ${String(Math.round(c.start)).padStart(6)}–${end}  ${c.cmd}${c.url ? ` ${c.url}` : ''}`);
  }
} finally {
  await app.stop();
  if (service) await service.stop();
}
