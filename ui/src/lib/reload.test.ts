import { describe, expect, it } from 'vitest';
import { settlePart, type PartMemory } from './reload';

describe('a page part across visits and reloads', () => {
  // Each row runs on a memory that already holds the part's last good answer, `['old']`.
  const rows: { name: string; fresh: string[] | null; reloading: boolean; value: string[] | null; failed: boolean; remembered: string[] | undefined }[] = [
    { name: 'a visit that loads', fresh: ['new'], reloading: false, value: ['new'], failed: false, remembered: ['new'] },
    { name: 'a visit that fails shows nothing and forgets', fresh: null, reloading: false, value: null, failed: true, remembered: undefined },
    { name: 'a reload that loads', fresh: ['new'], reloading: true, value: ['new'], failed: false, remembered: ['new'] },
    { name: 'a reload that fails keeps what was shown', fresh: null, reloading: true, value: ['old'], failed: true, remembered: ['old'] },
    { name: 'an empty answer is an answer', fresh: [], reloading: true, value: [], failed: false, remembered: [] },
  ];
  for (const r of rows) {
    it(r.name, () => {
      const memory: PartMemory = new Map([['list', ['old']]]);
      expect(settlePart(memory, 'list', r.fresh, r.reloading)).toEqual({ value: r.value, failed: r.failed });
      expect(memory.get('list')).toEqual(r.remembered);
    });
  }

  it('a reload after a failed visit shows nothing, not an older answer', () => {
    const memory: PartMemory = new Map([['list', ['older visit']]]);
    settlePart(memory, 'list', null, false);
    expect(settlePart(memory, 'list', null, true)).toEqual({ value: null, failed: true });
  });
});

describe('reloading the routes on screen', () => {
  it('resolves once the loaders have finished, false when a part was left out', async () => {
    const { createMemoryRouter } = await import('react-router-dom');
    const { reloadRoutes } = await import('./reload');
    const answers = [{ rows: 1 }, { rows: 2, incomplete: true }, { rows: 3 }];
    let release: () => void = () => {};
    const router = createMemoryRouter([
      {
        path: '/',
        loader: () => new Promise((r) => (release = () => r(answers.shift() ?? null))),
        element: null,
      },
    ]);
    release();
    await new Promise((r) => setTimeout(r, 0));

    let settled: boolean | null = null;
    void reloadRoutes(router).then((ok) => (settled = ok));
    await new Promise((r) => setTimeout(r, 10));
    expect(settled).toBeNull();
    release();
    await new Promise((r) => setTimeout(r, 10));
    expect([settled, router.state.loaderData]).toEqual([false, { 0: { rows: 2, incomplete: true } }]);

    const second = reloadRoutes(router);
    release();
    expect(await second).toBe(true);
  });
});
