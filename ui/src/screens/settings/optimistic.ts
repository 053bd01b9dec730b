/**
 * An on-screen value that changes at once and comes back when its command fails.
 * Only the latest change may roll back, so a slow failure never undoes a newer choice.
 */
export function createOptimistic<T>(show: (value: T) => void) {
  let seq = 0;
  return async (prev: T, next: T, commit: (value: T) => Promise<unknown>, onFail: () => void): Promise<boolean> => {
    const mine = ++seq;
    show(next);
    try {
      await commit(next);
      return true;
    } catch {
      if (mine === seq) show(prev);
      onFail();
      return false;
    }
  };
}
