// axe-core run inside one of the program's windows over CDP. The source is
// evaluated through the debugger, which the page's content policy does not govern.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// The design's fixed colours that fall short of 4.5:1 on its own backgrounds and
// are kept as designed (the closing notes list them): the secondary, faint and
// signal tokens as text (light and dark values of each token), and white text on
// the component kit's primary blue. Only the contrast rule sets these findings
// apart; every rule runs on every element.
const FIXED_TEXT = new Set([
  '#86909c', '#828c9d', // --nv-sub
  '#c9cdd4', '#58606f', // --nv-faint
  '#15c065', '#25cf7a', // --nv-green
  '#f53f3f', '#ff5b54', // --nv-red
  '#ff9a2e', '#ffa53d', // --nv-amber
  '#1677ff', '#3d8bff', // --nv-blue, the kit's primary
]);
const PRIMARY_FILL = new Set(['#1677ff', '#3d8bff']);

function fixedColour(node) {
  const data = node.any?.[0]?.data;
  if (!data) return false;
  const fg = String(data.fgColor || '').toLowerCase();
  const bg = String(data.bgColor || '').toLowerCase();
  return FIXED_TEXT.has(fg) || (fg === '#ffffff' && PRIMARY_FILL.has(bg));
}

/**
 * Violations of impact "critical" or "serious" on the window's current page
 * (open dialogs included, since they are part of the document), as
 * `{ id, impact, help, targets }` rows; [] when clean. Contrast findings of the
 * design's fixed colours go to `opts.fixedColours` (an array, when given).
 */
export async function seriousViolations(app, label, { fixedColours } = {}) {
  const page = await app.page(label);
  // The pointer off every control: a hover colour is not the one the page shows.
  await page.mouse.move(1, 1);
  // A toast fades out on its own schedule, maybe in the middle of a check: let it go first.
  await page.waitForFunction(() => !document.querySelector('.ant-message-notice'), { timeout: 6000 }).catch(() => {});
  // Fading elements have passing-through colours; let finite animations end first.
  await page.evaluate(() =>
    Promise.race([
      Promise.all(
        document
          .getAnimations()
          .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
          .map((a) => a.finished.catch(() => null)),
      ),
      new Promise((r) => setTimeout(r, 3000)),
    ]),
  );
  await page.evaluate(axeSource);
  const raw = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), impact: n.impact, any: n.any.map((a) => ({ data: a.data })) })),
    }));
  });
  const out = [];
  for (const v of raw) {
    let nodes = v.nodes;
    if (v.id === 'color-contrast') {
      const fixed = nodes.filter(fixedColour);
      fixedColours?.push(...fixed.map((n) => ({ target: n.target, ...n.any[0].data })));
      nodes = nodes.filter((n) => !fixedColour(n));
    }
    nodes = nodes.filter((n) => (n.impact ?? v.impact) === 'critical' || (n.impact ?? v.impact) === 'serious');
    // A contrast finding names its colours, so a failure says which colour to look at.
    const describe = (n) => {
      const d = n.any?.[0]?.data;
      return v.id === 'color-contrast' && d?.fgColor ? `${n.target} (${d.fgColor} on ${d.bgColor}, ${d.contrastRatio}:1)` : n.target;
    };
    if (nodes.length) out.push({ id: v.id, impact: v.impact, help: v.help, targets: nodes.map(describe).slice(0, 5) });
  }
  return out;
}
