// Run-log panel under a flood: the stand-in agent prints 40,000 lines while the
// tunnel detail page is shown. Prints figures; never fails on a time.
//
//   tests/e2e/lib/netns.sh node bench/log_panel/run.mjs   (NV_BENCH_RUNS=3, NV_BENCH_LINES=40000)
//   NV_BENCH_TRACE_DIR=/tmp/traces keeps each run's trace for the DevTools performance panel
//   NV_TRACE_MORE=disabled-by-default-v8.cpu_profiler,… adds trace categories (the JS profile, say)
//
// Drain: from the first log event that reaches the page to the frame in which the
// panel shows the agent's last line ("flood done"). Frames and layouts come from a
// CDP performance trace of the console page over that span: the longest frame is
// the longest gap between two main-thread frame starts, layouts per frame count
// the "Layout" events between two such starts. Wall times follow the machine's load; the
// main thread's own CPU time in a frame (the tasks' thread time) does not, so it is printed too.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { appEnv, signIn, tearDown } from '../../tests/e2e/lib/account.mjs';
import { makeDirs, ms, sleep, startApp, waitFor } from '../../tests/e2e/lib/harness.mjs';
import { API_URL, startService } from '../../tests/e2e/lib/service.mjs';

const runs = Number(process.env.NV_BENCH_RUNS) > 0 ? Number(process.env.NV_BENCH_RUNS) : 3;
const lines = Number(process.env.NV_BENCH_LINES) > 0 ? Number(process.env.NV_BENCH_LINES) : 40000;
const TUNNEL = '1004';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

/** Frame starts and layouts of the page's main thread within [from, to] (trace microseconds). */
function frameFigures(events, fromUs, toUs) {
  const main = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain' && events.some((x) => x.pid === e.pid && x.name === 'BeginMainThreadFrame'));
  const onMain = (e) => !main || (e.pid === main.pid && e.tid === main.tid);
  const starts = events.filter((e) => e.name === 'BeginMainThreadFrame' && onMain(e) && e.ts >= fromUs && e.ts <= toUs).map((e) => e.ts).sort((a, b) => a - b);
  const layouts = events.filter((e) => e.name === 'Layout' && onMain(e) && e.ts >= fromUs && e.ts <= toUs).map((e) => e.ts);
  const tasks = events.filter((e) => e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask' && onMain(e) && e.ts >= fromUs && e.ts <= toUs);
  let longest = 0;
  let mostCpu = 0;
  let maxLayouts = 0;
  let framesWithLayout = 0;
  for (let i = 0; i + 1 < starts.length; i++) {
    longest = Math.max(longest, starts[i + 1] - starts[i]);
    const cpu = tasks.filter((e) => e.ts >= starts[i] && e.ts < starts[i + 1]).reduce((sum, e) => sum + (e.tdur ?? 0), 0);
    mostCpu = Math.max(mostCpu, cpu);
    const n = layouts.filter((t) => t >= starts[i] && t < starts[i + 1]).length;
    maxLayouts = Math.max(maxLayouts, n);
    if (n > 0) framesWithLayout++;
  }
  const longestTask = Math.max(0, ...events.filter((e) => e.ph === 'X' && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask') && onMain(e) && e.ts >= fromUs && e.ts <= toUs).map((e) => e.dur ?? 0));
  return {
    frames: Math.max(0, starts.length - 1),
    longestFrameMs: longest / 1000,
    frameCpuMs: mostCpu / 1000,
    mainCpuMs: tasks.reduce((sum, e) => sum + (e.tdur ?? 0), 0) / 1000,
    longestTaskMs: longestTask / 1000,
    maxLayoutsPerFrame: maxLayouts,
    layoutsPerFrameMean: framesWithLayout ? layouts.length / Math.max(1, starts.length - 1) : 0,
  };
}

async function once(service) {
  const dirs = makeDirs();
  const env = { ...appEnv(service, dirs), NV_FAKE_FRPC_MODE: 'flood', NV_FAKE_FRPC_FLOOD_LINES: String(lines) };
  const app = await startApp({ dirs, env });
  try {
    await signIn(app, service);
    const page = await app.page('console');
    await app.evaluate('console', (id) => (location.hash = `#/tunnels/${id}`), TUNNEL);
    await waitFor(() => app.evaluate('console', () => !!document.querySelector('.nv-log-body')), 'the log panel');
    await sleep(ms(1000));
    await app.evaluate('console', async (count) => {
      const w = window;
      w.__bench = { first: null, last: null, drained: null };
      await w.__NORVANE__.listen('frpc://log', () => {
        const now = performance.now();
        if (w.__bench.first === null) {
          w.__bench.first = now;
          console.timeStamp('nv-bench-first');
        }
        w.__bench.last = now;
      });
      const done = `flood done: ${count} lines`;
      const check = () => {
        const rows = document.querySelectorAll('.nv-log-row');
        if (rows.length && rows[rows.length - 1].textContent.includes(done)) {
          w.__bench.drained = performance.now();
          console.timeStamp('nv-bench-drained');
        } else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    }, lines);
    await page.tracing.start({ categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.frame', 'toplevel', ...(process.env.NV_TRACE_MORE ? process.env.NV_TRACE_MORE.split(',') : [])] });
    await app.invoke('console', 'frpc_sync', { tunnelId: TUNNEL, baseUrl: API_URL });
    const b = await waitFor(() => app.evaluate('console', () => window.__bench.drained !== null && window.__bench), 'the panel drained', ms(120000), 50);
    await app.invoke('console', 'frpc_stop', { tunnelId: TUNNEL });
    const buf = await page.tracing.stop();
    if (process.env.NV_BENCH_TRACE_DIR) writeFileSync(join(process.env.NV_BENCH_TRACE_DIR, `log-panel-${Date.now()}.json`), buf);
    const trace = JSON.parse(buf.toString('utf8'));
    const events = Array.isArray(trace) ? trace : trace.traceEvents;
    const stamp = (name) => events.find((e) => e.name === 'TimeStamp' && e.args?.data?.message === name)?.ts;
    const from = stamp('nv-bench-first');
    const to = stamp('nv-bench-drained');
    if (from === undefined || to === undefined) throw new Error('the trace holds no marks of the flood');
    const rows = await app.evaluate('console', () => document.querySelectorAll('.nv-log-row').length);
    const figures = frameFigures(events, from, to);
    return { drainMs: b.drained - b.first, arrivalMs: b.last - b.first, rows, ...figures };
  } finally {
    await app.stop();
    await tearDown({ dirs });
  }
}

const service = await startService();
try {
  const results = [];
  for (let i = 0; i < runs; i++) {
    const r = await once(service);
    results.push(r);
    console.log(
      `run ${i + 1}: drained ${r.drainMs.toFixed(0)} ms after the first line (events arrived over ${r.arrivalMs.toFixed(0)} ms), ` +
        `${r.rows} rows kept, longest frame ${r.longestFrameMs.toFixed(1)} ms (main thread busy ${r.frameCpuMs.toFixed(1)} ms of CPU in the busiest), ` +
        `main thread CPU ${r.mainCpuMs.toFixed(0)} ms, longest task ${r.longestTaskMs.toFixed(1)} ms, ` +
        `layouts per frame max ${r.maxLayoutsPerFrame} (mean ${r.layoutsPerFrameMean.toFixed(2)}) over ${r.frames} frames`,
    );
  }
  console.log(
    `median of ${runs}: drain ${median(results.map((r) => r.drainMs)).toFixed(0)} ms (goal ≤ 1500), ` +
      `longest frame ${median(results.map((r) => r.longestFrameMs)).toFixed(1)} ms (goal ≤ 50), ` +
      `busiest frame's main-thread CPU ${median(results.map((r) => r.frameCpuMs)).toFixed(1)} ms, ` +
      `max layouts per frame ${median(results.map((r) => r.maxLayoutsPerFrame))} (goal ≤ 1)`,
  );
} finally {
  await service.stop();
}
