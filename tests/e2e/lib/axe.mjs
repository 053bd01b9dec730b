// axe-core run inside one of the program's windows over CDP. The source is
// evaluated through the debugger, which the page's content policy does not govern.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

/**
 * Violations of impact "critical" or "serious" on the window's current page
 * (open dialogs included, since they are part of the document), as
 * `{ id, impact, help, targets }` rows; [] when clean.
 */
export async function seriousViolations(app, label, { exclude = [] } = {}) {
  const page = await app.page(label);
  await page.evaluate(axeSource);
  const result = await page.evaluate(async (excluded) => {
    const r = await window.axe.run({ exclude: excluded.map((s) => [s]) }, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      targets: v.nodes.map((n) => n.target.join(' ')).slice(0, 5),
    }));
  }, exclude);
  return result.filter((v) => v.impact === 'critical' || v.impact === 'serious');
}
