// Which of the panel's lines are drawn: those in view and a margin around them. Rows wrap,
// so the heights are the drawn rows' measured ones and an estimate for the rest.

export interface RowSpan {
  start: number;
  end: number;
}

/** The top of every row and, last, the total height: `offsets[i]` is where row i starts. */
export function rowOffsets(ids: readonly number[], measured: ReadonlyMap<number, number>, estimate: number): number[] {
  const offsets = new Array<number>(ids.length + 1);
  offsets[0] = 0;
  for (let i = 0; i < ids.length; i++) offsets[i + 1] = offsets[i] + (measured.get(ids[i]) ?? estimate);
  return offsets;
}

/** The first row whose bottom is below `y`; the last row for a `y` past the end. */
function rowAt(offsets: readonly number[], y: number): number {
  let lo = 0;
  let hi = offsets.length - 2;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The rows to draw for a view of `viewport` pixels scrolled to `top`, with `margin` rows more on
 * either side; `keep` (a selection's rows) stays drawn too, so the span is always one run.
 */
export function visibleRows(
  offsets: readonly number[],
  top: number,
  viewport: number,
  margin: number,
  keep?: RowSpan | null,
): RowSpan {
  const count = offsets.length - 1;
  if (count <= 0) return { start: 0, end: 0 };
  const first = rowAt(offsets, Math.max(0, top));
  const last = rowAt(offsets, Math.max(0, top + Math.max(viewport, 1) - 1));
  let start = Math.max(0, first - margin);
  let end = Math.min(count, last + 1 + margin);
  if (keep && keep.end > keep.start) {
    start = Math.max(0, Math.min(start, keep.start));
    end = Math.min(count, Math.max(end, keep.end));
  }
  return { start, end };
}

/** The rows a copy takes: the touched drawn rows, widened to the ends where the selection runs past the drawn ones. */
export function copiedRows(count: number, touched: RowSpan | null, pastTop: boolean, pastBottom: boolean): RowSpan | null {
  if (!touched && !(pastTop && pastBottom)) return null;
  const start = pastTop ? 0 : (touched?.start ?? 0);
  const end = pastBottom ? count : (touched?.end ?? count);
  return end > start ? { start, end } : null;
}
