// The service parts of a page's data across reloads. A first visit shows a failed
// part as empty; a reload of the page on screen keeps what the part showed, so a
// passing failure never turns a full list into an empty state or a tunnel into
// "missing". Pages mark data with a failed part `incomplete`, and a refresh says
// "已刷新" only when nothing is.

/** The last good answer of each part, by part key. */
export type PartMemory = Map<string, unknown>;

export interface SettledPart<T> {
  value: T | null;
  failed: boolean;
}

/** One part's value: the fresh answer when there is one, else (on a reload) the last good one. */
export function settlePart<T>(memory: PartMemory, key: string, fresh: T | null, reloading: boolean): SettledPart<T> {
  if (fresh !== null && fresh !== undefined) {
    memory.set(key, fresh);
    return { value: fresh, failed: false };
  }
  if (!reloading) memory.delete(key);
  return { value: reloading && memory.has(key) ? (memory.get(key) as T) : null, failed: true };
}

export interface Incomplete {
  /** A service part of this data failed to load. */
  incomplete?: boolean;
}

export const isIncomplete = (data: unknown): boolean => !!(data && typeof data === 'object' && (data as Incomplete).incomplete);

/** The few members of the data router that a reload needs. */
export interface ReloadingRouter {
  state: { revalidation: string; errors: unknown; loaderData: Record<string, unknown> };
  subscribe(fn: (state: ReloadingRouter['state']) => void): () => void;
  revalidate(): unknown;
}

/**
 * Re-runs the loaders of the routes on screen; resolves once they have finished
 * (the router's own call does not wait), with false when one failed or left a part out.
 */
export function reloadRoutes(router: ReloadingRouter): Promise<boolean> {
  return new Promise((resolve) => {
    let started = false;
    const stop = router.subscribe((state) => {
      if (state.revalidation !== 'idle') {
        started = true;
        return;
      }
      if (!started) return;
      stop();
      resolve(!state.errors && !Object.values(state.loaderData).some(isIncomplete));
    });
    router.revalidate();
    if (!started) {
      // Nothing to re-run (an action is being submitted and will reload on its own).
      stop();
      resolve(!router.state.errors && !Object.values(router.state.loaderData).some(isIncomplete));
    }
  });
}

const memory: PartMemory = new Map();
let shownPath: () => string | null = () => null;

/** The router says which path is on screen, so a loader can tell a reload from a visit. */
export function setShownPathReader(fn: () => string | null): void {
  shownPath = fn;
}

const decoded = (path: string) => {
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
};

/** Whether this loader request re-runs the page that is on screen now. */
export function isReload(request: Request | undefined): boolean {
  const shown = shownPath();
  if (!request || shown === null) return false;
  try {
    return decoded(new URL(request.url).pathname) === decoded(shown);
  } catch {
    return false;
  }
}

/** Loads a page's parts through the shared memory; `incomplete()` tells whether any failed. */
export function pageParts(request: Request | undefined) {
  const reloading = isReload(request);
  let failed = false;
  return {
    async part<T>(key: string, call: Promise<T | null>): Promise<T | null> {
      const settled = settlePart(memory, key, await call, reloading);
      failed ||= settled.failed;
      return settled.value;
    },
    incomplete: () => failed,
  };
}
