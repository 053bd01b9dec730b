import { describe, expect, it } from 'vitest';
import { copiedRows, rowOffsets, visibleRows } from './logWindow';

describe('the drawn rows of the log panel', () => {
  // Ten rows; row 3 wraps to three lines.
  const ids = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];
  const offsets = rowOffsets(ids, new Map([[4, 57]]), 19);

  it('places measured rows at their height and the rest at the estimate', () => {
    expect(offsets.slice(0, 6)).toEqual([0, 19, 38, 57, 114, 133]);
    expect(offsets[10]).toBe(9 * 19 + 57);
  });

  it.each([
    ['the top', 0, 40, 0, { start: 0, end: 3 }],
    ['the top, with a margin', 0, 40, 2, { start: 0, end: 5 }],
    ['inside the wrapped row', 60, 10, 0, { start: 3, end: 4 }],
    ['across the wrapped row', 50, 80, 1, { start: 1, end: 6 }],
    ['the bottom', 228 - 40, 40, 0, { start: 7, end: 10 }],
    ['past the bottom', 1000, 40, 3, { start: 6, end: 10 }],
  ])('draws the rows in view at %s', (_name, top, viewport, margin, want) => {
    expect(visibleRows(offsets, top, viewport, margin)).toEqual(want);
  });

  it('keeps a selection drawn as one run with the view, and draws nothing for no lines', () => {
    expect(visibleRows(offsets, 228 - 40, 40, 0, { start: 1, end: 2 })).toEqual({ start: 1, end: 10 });
    expect(visibleRows(offsets, 0, 40, 0, { start: 9, end: 10 })).toEqual({ start: 0, end: 10 });
    expect(visibleRows([0], 0, 40, 5)).toEqual({ start: 0, end: 0 });
  });

  it.each([
    ['only touched rows', { start: 3, end: 5 }, false, false, { start: 3, end: 5 }],
    ['touched rows and everything above', { start: 3, end: 5 }, true, false, { start: 0, end: 5 }],
    ['touched rows and everything below', { start: 3, end: 5 }, false, true, { start: 3, end: 10 }],
    ['all lines, none drawn touched', null, true, true, { start: 0, end: 10 }],
    ['nothing', null, false, false, null],
  ])('copies %s', (_name, touched, pastTop, pastBottom, want) => {
    expect(copiedRows(10, touched, pastTop, pastBottom)).toEqual(want);
  });
});
