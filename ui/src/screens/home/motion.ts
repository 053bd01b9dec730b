import { useEffect, useRef, useState } from 'react';
import { easeOutCubic } from './model';

const REDUCED = '(prefers-reduced-motion: reduce)';

function prefersReduced(): boolean {
  return typeof matchMedia === 'function' && matchMedia(REDUCED).matches;
}

/**
 * A number that eases from its last shown value (or from 0 with `fromZero`) to
 * `target`. It jumps straight to the target under reduced motion and whenever
 * the page is hidden, so a hidden or suspended window runs no frames for it.
 */
export function useCountUp(target: number, durationMs: number, fromZero = false): number {
  const [shown, setShown] = useState(() => (prefersReduced() ? target : 0));
  const shownRef = useRef(shown);
  shownRef.current = shown;

  useEffect(() => {
    if (prefersReduced() || document.hidden) {
      setShown(target);
      return;
    }
    const from = fromZero ? 0 : shownRef.current;
    if (from === target) return;
    let frame = 0;
    let start: number | null = null;
    const finish = () => {
      cancelAnimationFrame(frame);
      frame = 0;
      setShown(target);
    };
    const step = (t: number) => {
      if (start === null) start = t;
      const p = (t - start) / durationMs;
      if (p >= 1) return finish();
      setShown(from + (target - from) * easeOutCubic(p));
      frame = requestAnimationFrame(step);
    };
    const onVisibility = () => {
      if (document.hidden && frame) finish();
    };
    document.addEventListener('visibilitychange', onVisibility);
    frame = requestAnimationFrame(step);
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      cancelAnimationFrame(frame);
    };
  }, [target, durationMs, fromZero]);

  return shown;
}
