// Whether the services a running tunnel forwards to accept connections on this
// machine. The core probes on request and answers with an event; the console asks
// while a page that shows the answers is visible, so a hidden console probes nothing.
import { useEffect, useState } from 'react';
import { inDesktopShell, invoke, listen, type Unlisten } from './bridge';
import type { PortView } from './views';

export type LocalState = 'up' | 'down' | 'unprobed';

export interface LocalServicePort {
  proxy: string;
  type: string;
  address: string;
  state: LocalState;
}

export interface LocalServiceEvent {
  tunnelId: string;
  ports: LocalServicePort[];
}

export const LOCAL_CHECK_PERIOD_MS = 10_000;
export const LOCAL_SERVICE_EVENT = 'frpc://local-service';

export function checkLocalServices(tunnelId: string): Promise<unknown> {
  return inDesktopShell ? invoke('frpc_local_check', { tunnelId }) : Promise.resolve(null);
}

function isReport(p: unknown): p is LocalServiceEvent {
  const e = p as LocalServiceEvent | null;
  return !!e && typeof e.tunnelId === 'string' && Array.isArray(e.ports);
}

export function onLocalServiceEvent(cb: (e: LocalServiceEvent) => void): Promise<Unlisten> {
  return listen<LocalServiceEvent>(LOCAL_SERVICE_EVENT, (p) => {
    if (isReport(p)) cb(p);
  });
}

// ---- when to ask -------------------------------------------------------------

export interface CheckScheduleDeps {
  check: (tunnelId: string) => Promise<unknown>;
  visible: () => boolean;
  onVisibilityChange: (cb: () => void) => () => void;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (id: unknown) => void;
}

/**
 * Checks the given running tunnels at once and every period while the page is
 * visible; hidden, no timer runs. Coming back checks at once. Returns the stop.
 */
export function scheduleLocalChecks(tunnelIds: string[], deps: CheckScheduleDeps): () => void {
  if (tunnelIds.length === 0) return () => {};
  let timer: unknown = null;
  const checkAll = () => {
    for (const id of tunnelIds) deps.check(id).catch(() => {});
  };
  const sync = () => {
    if (deps.visible()) {
      if (timer !== null) return;
      checkAll();
      timer = deps.setInterval(checkAll, LOCAL_CHECK_PERIOD_MS);
    } else if (timer !== null) {
      deps.clearInterval(timer);
      timer = null;
    }
  };
  const unlisten = deps.onVisibilityChange(sync);
  sync();
  return () => {
    unlisten();
    if (timer !== null) deps.clearInterval(timer);
    timer = null;
  };
}

const browserDeps: CheckScheduleDeps = {
  check: checkLocalServices,
  visible: () => document.visibilityState === 'visible',
  onVisibilityChange: (cb) => {
    document.addEventListener('visibilitychange', cb);
    return () => document.removeEventListener('visibilitychange', cb);
  },
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id as number),
};

export type LocalReports = Record<string, LocalServicePort[]>;

/** The latest reports of the given running tunnels, kept current while this page is visible. */
export function useLocalServices(runningIds: string[]): LocalReports {
  const key = [...runningIds].sort().join('\n');
  const [reports, setReports] = useState<LocalReports>({});
  useEffect(() => {
    if (!inDesktopShell) return;
    const ids = key ? key.split('\n') : [];
    const wanted = new Set(ids);
    // Reports of a tunnel that stopped meanwhile describe its last run: dropped.
    setReports((r) => Object.fromEntries(Object.entries(r).filter(([id]) => wanted.has(id))));
    let alive = true;
    let un: Unlisten | null = null;
    const take = (e: LocalServiceEvent) => {
      if (alive && wanted.has(e.tunnelId)) setReports((r) => ({ ...r, [e.tunnelId]: e.ports }));
    };
    onLocalServiceEvent(take).then(
      (u) => (alive ? (un = u) : u()),
      () => {},
    );
    // The answer too: the first pass may end before the event listener is in place.
    const check = (tunnelId: string) => checkLocalServices(tunnelId).then((a) => (isReport(a) ? take(a) : undefined));
    const stop = scheduleLocalChecks(ids, { ...browserDeps, check });
    return () => {
      alive = false;
      un?.();
      stop();
    };
  }, [key]);
  return reports;
}

// ---- what a port shows -------------------------------------------------------

export type PortLocalKind = 'up' | 'down' | 'unprobed' | 'unknown';

export interface PortLocalView {
  kind: PortLocalKind;
  label: string;
  hint: string;
}

const NONE: PortLocalView = { kind: 'unknown', label: '', hint: '' };

function reportFor(port: Pick<PortView, 'proxyName' | 'local'>, reports: LocalServicePort[]): LocalServicePort | undefined {
  if (port.proxyName) {
    const byName = reports.find((r) => r.proxy === port.proxyName);
    if (byName) return byName;
  }
  return reports.find((r) => r.address === port.local);
}

/** A port's local service: answered, not answering (with the address to check), UDP, or not known yet. */
export function portLocalView(
  port: Pick<PortView, 'proto' | 'proxyName' | 'local'>,
  reports: LocalServicePort[] | undefined,
): PortLocalView {
  if (!reports) return NONE;
  if (port.proto === 'UDP') return { kind: 'unprobed', label: '—', hint: '' };
  const r = reportFor(port, reports);
  if (!r) return NONE;
  if (r.state === 'up') return { kind: 'up', label: '本地服务正常', hint: '' };
  if (r.state === 'down') return { kind: 'down', label: '本地服务未响应', hint: `请确认 ${r.address} 上的服务已启动` };
  return { kind: 'unprobed', label: '—', hint: '' };
}

/** How many of the ports' local services do not answer. */
export function unansweredCount(
  ports: Pick<PortView, 'proto' | 'proxyName' | 'local'>[],
  reports: LocalServicePort[] | undefined,
): number {
  return ports.filter((p) => portLocalView(p, reports).kind === 'down').length;
}

/** The mark of a tunnel in a list: how many of its local services do not answer, with the text to show. */
export function tunnelLocalMark(reports: LocalServicePort[] | undefined): { down: number; text: string } {
  const down = (reports ?? []).filter((r) => r.state === 'down').length;
  return { down, text: down ? `${down} 个本地服务未响应` : '' };
}
