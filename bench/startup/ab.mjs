// Signed-in starts of two or more builds of the program, interleaved (the order turns each
// round), for weighing one change against another on a busy machine: spawn to first paint
// and to the console's first page with data, per round and as medians. No anchor; run.mjs
// gives the ratios.
//
//   tests/e2e/lib/netns.sh node bench/startup/ab.mjs /path/a/norvane /path/b/norvane   (ROUNDS=6)
//
// Each program needs the stand-in agent (frpc) beside it, as in build/bin.
import { startApp, waitFor } from '../../tests/e2e/lib/harness.mjs';
import { withSeedKey } from '../../tests/e2e/lib/account.mjs';
import { startService } from '../../tests/e2e/lib/service.mjs';
const rounds = Number(process.env.ROUNDS) > 0 ? Number(process.env.ROUNDS) : 6;
const bins = process.argv.slice(2);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const at = (page, n) => waitFor(() => page.evaluate((n) => { const e = performance.getEntriesByName(n)[0]; return e ? performance.timeOrigin + e.startTime : null; }, n), n, 30000, 20);
const service = await startService();
const res = Object.fromEntries(bins.map((b) => [b, { paint: [], page: [] }]));
for (let r = 0; r < rounds; r++) {
  const order = r % 2 ? [...bins].reverse() : bins;
  for (const bin of order) {
    const app = await startApp({ ...withSeedKey(service), binary: bin });
    try {
      const page = await app.page('console');
      const p = (await at(page, 'first-contentful-paint')) - app.startedAt;
      const d = (await at(page, 'nv:console-first-page')) - app.startedAt;
      res[bin].paint.push(p); res[bin].page.push(d);
      console.log(`round ${r + 1} ${bin}: paint ${p.toFixed(0)} page ${d.toFixed(0)} [load ${(await import('node:os')).loadavg()[0].toFixed(2)}]`);
    } finally { await app.stop(); }
  }
}
for (const b of bins) console.log(`${b}: median first paint ${median(res[b].paint).toFixed(0)} ms, first page with data ${median(res[b].page).toFixed(0)} ms over ${rounds}`);
await service.stop();
