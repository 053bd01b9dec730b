import { emit, inDesktopShell, invoke } from './bridge';

export class SessionExpiredError extends Error {
  constructor() {
    super('session expired');
    this.name = 'SessionExpiredError';
  }
}

// One flag per window's page; the first expiry signal wins and the rest are
// ignored until "session-restored", so a burst of 30001 answers produces a
// single logout and a single window switch.
let expired = false;

export function isSessionExpired(): boolean {
  return expired;
}

export function resetSessionExpired(): void {
  expired = false;
}

export function markSessionExpired(): void {
  if (expired) return;
  expired = true;
  if (!inDesktopShell) return;
  invoke('logout').catch(() => {});
  emit('session-expired').catch(() => {});
}

let hasSessionInFlight: Promise<boolean> | null = null;

function hasSession(): Promise<boolean> {
  // Loaders of one navigation run side by side; they share one question.
  if (!hasSessionInFlight) {
    hasSessionInFlight = invoke<boolean>('has_session')
      .then((v) => v === true, () => false)
      .finally(() => {
        hasSessionInFlight = null;
      });
  }
  return hasSessionInFlight;
}

/** Route guard of the console tree: wraps a loader with the session checks before and after it. */
export function requireSession<A extends unknown[], R>(loader: (...args: A) => Promise<R> | R) {
  return async (...args: A): Promise<R> => {
    if (inDesktopShell) {
      const ok = await hasSession();
      if (!ok || expired) throw new SessionExpiredError();
    }
    const result = await loader(...args);
    if (inDesktopShell && expired) throw new SessionExpiredError();
    return result;
  };
}
