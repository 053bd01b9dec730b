import type { PendingUpdate, UpdateCheckResult } from '../console/context';

export const FIRST_CHECK_MS = 3_000;
export const TICK_MS = 10 * 60_000;
export const AFTER_CHECK_MS = 24 * 3600_000;
export const JITTER_MS = 2 * 3600_000;
export const AFTER_FAILURE_MS = 30 * 60_000;

export interface CheckerDeps {
  /** Asks the updater; resolves with the update or null, rejects on failure. */
  ask: () => Promise<PendingUpdate | null>;
  now?: () => number;
  random?: () => number;
  onPending?: (pending: PendingUpdate | null) => void;
}

/** When to look for an update and what the last look found. */
export function createUpdateChecker({ ask, now = Date.now, random = Math.random, onPending = () => {} }: CheckerDeps) {
  let pending: PendingUpdate | null = null;
  let nextDue = 0;
  // A count, not a flag: a manual check may run beside a scheduled one.
  let running = 0;

  const setPending = (p: PendingUpdate | null) => {
    pending = p;
    onPending(p);
  };

  async function checkNow(): Promise<UpdateCheckResult> {
    running++;
    try {
      const found = await ask();
      nextDue = now() + AFTER_CHECK_MS - random() * JITTER_MS;
      setPending(found);
      return found ? 'found' : 'latest';
    } catch {
      nextDue = now() + AFTER_FAILURE_MS;
      return 'error';
    } finally {
      running--;
    }
  }

  /** One timer firing: checks only when due and when no check runs; null when it starts nothing. */
  function tick(): Promise<UpdateCheckResult> | null {
    if (running > 0 || now() < nextDue) return null;
    return checkNow();
  }

  return {
    checkNow,
    tick,
    get pending() {
      return pending;
    },
    get checking() {
      return running > 0;
    },
  };
}

export type UpdateChecker = ReturnType<typeof createUpdateChecker>;

/** The first firing 3 s after mounting, then every 10 minutes; returns the stop. */
export function startSchedule(tick: () => void): () => void {
  const first = setTimeout(tick, FIRST_CHECK_MS);
  const every = setInterval(tick, TICK_MS);
  return () => {
    clearTimeout(first);
    clearInterval(every);
  };
}
