import { useEffect, useMemo, useState } from 'react';
import { onProxiesEvent, proxyStates } from '../../lib/tunnels';
import { proxyStatesFor } from './detailModel';

/** Proxy states of the running agent: its events, seeded by one question per start. */
export function useProxyStates(id: string, phase: string | null): Record<string, boolean> {
  const [eventProxies, setEventProxies] = useState<Record<string, boolean> | null>(null);
  const [answerProxies, setAnswerProxies] = useState<Record<string, boolean> | null>(null);
  useEffect(() => {
    let alive = true;
    let un: (() => void) | null = null;
    onProxiesEvent(id, (p) => alive && setEventProxies(p)).then(
      (u) => (alive ? (un = u) : u()),
      () => {},
    );
    return () => {
      alive = false;
      un?.();
    };
  }, [id]);
  useEffect(() => {
    if (phase !== 'running') {
      setEventProxies(null);
      setAnswerProxies(null);
      return;
    }
    let alive = true;
    proxyStates(id).then(
      (p) => alive && setAnswerProxies(p ?? {}),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [phase, id]);
  return useMemo(() => proxyStatesFor(phase, eventProxies, answerProxies), [phase, eventProxies, answerProxies]);
}
