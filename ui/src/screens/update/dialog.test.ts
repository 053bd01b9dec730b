import { describe, expect, it } from 'vitest';
import { CLOSED, dialogReducer, percentOf, progressText, type DialogAction, type DialogState } from './dialog';

const run = (actions: DialogAction[], from: DialogState = { ...CLOSED, open: true }) => actions.reduce(dialogReducer, from);

describe('update dialog phases', () => {
  const cases: [string, DialogAction[], Partial<DialogState>][] = [
    ['update starts downloading with empty progress', [{ type: 'start' }], { phase: 'downloading', downloaded: 0, total: null }],
    [
      'progress adds each chunk to the total length from the start',
      [{ type: 'start' }, { type: 'started', total: 1000 }, { type: 'progress', chunk: 300 }, { type: 'progress', chunk: 200 }],
      { downloaded: 500, total: 1000 },
    ],
    ['finish switches to installing', [{ type: 'start' }, { type: 'finished' }], { phase: 'installing' }],
    ['a failure shows its message', [{ type: 'start' }, { type: 'fail', message: '签名校验失败' }], { phase: 'error', error: '签名校验失败' }],
    ['a failure without a message uses the fallback', [{ type: 'start' }, { type: 'fail', message: '' }], { error: '更新失败，请稍后重试' }],
    [
      'retry from error resets progress and error',
      [{ type: 'start' }, { type: 'progress', chunk: 9 }, { type: 'fail', message: 'x' }, { type: 'start' }],
      { phase: 'downloading', downloaded: 0, error: '' },
    ],
    ['closing while downloading is refused', [{ type: 'start' }, { type: 'close' }], { open: true, phase: 'downloading' }],
    ['closing while installing is refused', [{ type: 'start' }, { type: 'finished' }, { type: 'close' }], { open: true, phase: 'installing' }],
    ['closing from error resets to confirm', [{ type: 'start' }, { type: 'fail', message: 'x' }, { type: 'close' }], CLOSED],
    ['closing from confirm closes', [{ type: 'close' }], CLOSED],
  ];
  it.each(cases)('%s', (_name, actions, want) => {
    expect(run(actions)).toMatchObject(want);
  });
});

describe('download progress text', () => {
  it.each([
    [0, 1000, '0 B / 1000 B · 0%'],
    [1536, 3072, '1.5 KB / 3.0 KB · 50%'],
    [999, 1000, '999 B / 1000 B · 99%'],
    [2048, 1024, '2.0 KB / 1.0 KB · 100%'],
    [1536, null, '1.5 KB'],
  ])('%s of %s', (done, total, want) => {
    expect(progressText(done, total)).toBe(want);
  });

  it('is 0 % while the total is unknown', () => {
    expect(percentOf(5000, null)).toBe(0);
    expect(percentOf(5000, 0)).toBe(0);
  });
});
