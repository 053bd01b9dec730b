import { useEffect, useState } from 'react';
import { agentStartedAt } from '../../lib/tunnels';
import { clockText } from './detailModel';

/** The running time as clock text, ticking each second from the agent's start. */
export function useRunningClock(tunnelId: string, phase: string | null, startedSeed: number | null, online: boolean) {
  const [startedAt, setStartedAt] = useState<number | null>(startedSeed);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    if (phase !== 'running') {
      setStartedAt(null);
      return;
    }
    let alive = true;
    agentStartedAt(tunnelId).then(
      (t) => alive && setStartedAt(typeof t === 'number' ? t : null),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [phase, tunnelId]);

  useEffect(() => {
    if (startedAt === null) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    const onVisible = () => {
      if (document.visibilityState === 'visible') setNow(Date.now());
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [startedAt]);

  return clockText(online, startedAt, now);
}
