import { useEffect, useRef, useState } from 'react';

const reducedMotion = () =>
  typeof window !== 'undefined' && !!window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;

/** A figure whose changed value slides in. */
export function Slide({ value, className }: { value: string; className?: string }) {
  return (
    <span className={`nv-td-slide${className ? ` ${className}` : ''}`} key={value}>
      {value}
    </span>
  );
}

/** Clock digits: each changed character rolls in. */
export function RollingText({ text }: { text: string }) {
  return (
    <span className="nv-td-roll" aria-label={text} role="text">
      {[...text].map((ch, i) => (
        <span key={`${i}-${ch}`} className={/\d/.test(ch) ? 'nv-td-digit' : undefined} aria-hidden="true">
          {ch}
        </span>
      ))}
    </span>
  );
}

/** A number that counts to its new value with the same decimals. */
export function useAnimatedNumber(target: number, decimals: number): string {
  const [shown, setShown] = useState(target);
  const from = useRef(target);
  useEffect(() => {
    if (reducedMotion() || from.current === target) {
      from.current = target;
      setShown(target);
      return;
    }
    const start = performance.now();
    const a = from.current;
    let frame = requestAnimationFrame(function step(now) {
      const k = Math.min(1, (now - start) / 600);
      const eased = 1 - (1 - k) ** 3;
      const v = a + (target - a) * eased;
      from.current = v;
      setShown(v);
      if (k < 1) frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [target]);
  return shown.toFixed(decimals);
}
