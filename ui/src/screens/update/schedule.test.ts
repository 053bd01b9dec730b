import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PendingUpdate } from '../console/context';
import { createUpdateChecker, startSchedule } from './schedule';

const MIN = 60_000;
const B: PendingUpdate = { version: '2.1.0', notes: '- 修复' };

/** An updater whose answers the test hands out one by one. */
function scriptedAsk() {
  const waiting: { resolve: (p: PendingUpdate | null) => void; reject: (e: unknown) => void }[] = [];
  const ask = vi.fn(() => new Promise<PendingUpdate | null>((resolve, reject) => waiting.push({ resolve, reject })));
  return { ask, answer: (p: PendingUpdate | null) => waiting.shift()!.resolve(p), fail: () => waiting.shift()!.reject('网络错误') };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

async function at(ms: number) {
  await vi.advanceTimersByTimeAsync(ms - Date.now());
}

describe('update schedule', () => {
  it('checks 3 s after mounting, then waits 22 to 24 hours', async () => {
    const s = scriptedAsk();
    const checker = createUpdateChecker({ ask: s.ask, random: () => 1 });
    startSchedule(checker.tick);
    await at(2_999);
    expect(s.ask).toHaveBeenCalledTimes(0);
    await at(3_000);
    expect(s.ask).toHaveBeenCalledTimes(1);
    s.answer(B);
    await at(22 * 60 * MIN);
    expect(checker.pending).toEqual(B);
    expect(s.ask).toHaveBeenCalledTimes(1);
    // Due at 22 h + 3 s; the next 10-minute tick after that runs it.
    await at(22 * 60 * MIN + 10 * MIN);
    expect(s.ask).toHaveBeenCalledTimes(2);
  });

  it('does not retry a failure before 30 minutes, though the timer fires every 10', async () => {
    const s = scriptedAsk();
    const checker = createUpdateChecker({ ask: s.ask });
    startSchedule(checker.tick);
    await at(3_000);
    s.fail();
    await at(30 * MIN);
    expect(s.ask).toHaveBeenCalledTimes(1);
    await at(40 * MIN);
    expect(s.ask).toHaveBeenCalledTimes(2);
  });

  it('a failed check leaves the pending update; one that finds nothing clears it', async () => {
    const s = scriptedAsk();
    const checker = createUpdateChecker({ ask: s.ask });
    const first = checker.checkNow();
    s.answer(B);
    expect(await first).toBe('found');
    const second = checker.checkNow();
    s.fail();
    expect(await second).toBe('error');
    expect(checker.pending).toEqual(B);
    const third = checker.checkNow();
    s.answer(null);
    expect(await third).toBe('latest');
    expect(checker.pending).toBeNull();
  });

  it('a firing during any running check starts nothing; checkNow starts its own', async () => {
    const s = scriptedAsk();
    const checker = createUpdateChecker({ ask: s.ask });
    startSchedule(checker.tick);
    const manual = checker.checkNow();
    await at(3_000);
    expect(s.ask).toHaveBeenCalledTimes(1);
    const second = checker.checkNow();
    expect(s.ask).toHaveBeenCalledTimes(2);
    s.answer(null);
    await manual;
    // The second check still runs, so a firing now stays idle, even though the first one ended.
    expect(checker.checking).toBe(true);
    s.fail();
    await second;
    expect(checker.checking).toBe(false);
  });

  it('stops firing when the console goes away', async () => {
    const s = scriptedAsk();
    const checker = createUpdateChecker({ ask: s.ask });
    const stop = startSchedule(checker.tick);
    stop();
    await at(60 * MIN);
    expect(s.ask).not.toHaveBeenCalled();
  });
});
