import { useEffect, useState, useSyncExternalStore } from 'react';
import { inDesktopShell, invoke, listen, type Unlisten } from './bridge';
import { API_BASE_URL } from './profile';
import { markSessionExpired } from './session';
import type { AgentStatus } from './types';
import type { TunnelView } from './views';

export interface LogEntry {
  t: number;
  lv: string;
  m: string;
}

export interface StatusEvent {
  tunnelId: string;
  status: AgentStatus;
  detail?: string | null;
  cause?: string | null;
}

export interface ProxiesEvent {
  tunnelId: string;
  proxies: Record<string, boolean>;
}

export interface LogEvent extends LogEntry {
  tunnelId: string;
}

const SESSION_MARKER = '__SESSION_EXPIRED__';

/** The one start routine of the UI: pulls the configuration and (re)starts the agent. */
export async function startTunnel(tunnelId: string): Promise<void> {
  if (!inDesktopShell) return;
  try {
    await invoke('frpc_sync', { tunnelId, baseUrl: API_BASE_URL });
  } catch (err) {
    if (typeof err === 'string' && err.includes(SESSION_MARKER)) {
      markSessionExpired();
      throw new Error('登录已失效，请重新登录');
    }
    throw err;
  }
}

function wrap<T>(cmd: string, fallback: T) {
  return (args?: Record<string, unknown>): Promise<T> =>
    inDesktopShell ? invoke<T>(cmd, args) : Promise.resolve(fallback);
}

const cmdStop = wrap<void>('frpc_stop', undefined);
const cmdStatus = wrap<string>('frpc_status', 'stopped');
const cmdStatusAll = wrap<Record<string, string>>('frpc_status_all', {});
const cmdFaults = wrap<string[]>('frpc_launch_faults_all', []);
const cmdStartedAt = wrap<number | null>('frpc_started_at', null);
const cmdStartedAll = wrap<Record<string, number>>('frpc_started_at_all', {});
const cmdProxies = wrap<Record<string, boolean>>('frpc_proxies', {});
const cmdAvailable = wrap<boolean>('frpc_available', true);
const cmdPing = wrap<number | null>('node_ping', null);
const cmdLogTail = wrap<LogEntry[]>('frpc_log_tail', []);
const cmdAutostartList = wrap<string[]>('frpc_autostart_list', []);
const cmdSetAutostart = wrap<void>('frpc_set_autostart', undefined);
const cmdLogSize = wrap<number>('frpc_log_size', 0);
const cmdLogClear = wrap<void>('frpc_log_clear', undefined);
const cmdLogReveal = wrap<void>('frpc_log_reveal', undefined);

export const stopTunnel = (tunnelId: string) => cmdStop({ tunnelId });
export const agentStatus = (tunnelId: string) => cmdStatus({ tunnelId });
export const agentStatusAll = () => cmdStatusAll();
export const launchFaultsAll = () => cmdFaults();
export const agentStartedAt = (tunnelId: string) => cmdStartedAt({ tunnelId });
export const agentStartedAtAll = () => cmdStartedAll();
export const proxyStates = (tunnelId: string) => cmdProxies({ tunnelId });
export const agentPresent = () => cmdAvailable();
export const nodePing = (host: string) => cmdPing({ host });
export const logTail = (tunnelId: string, limit?: number) =>
  cmdLogTail(limit === undefined ? { tunnelId } : { tunnelId, limit });
export const autostartList = () => cmdAutostartList();
export const setAutostart = (tunnelId: string, on: boolean) => cmdSetAutostart({ tunnelId, on });
export const logSize = (tunnelId: string) => cmdLogSize({ tunnelId });
export const clearLog = (tunnelId: string) => cmdLogClear({ tunnelId });
export const revealLog = (tunnelId: string) => cmdLogReveal({ tunnelId });

export function onStatusEvent(cb: (e: StatusEvent) => void): Promise<Unlisten> {
  return listen<StatusEvent>('frpc://status', (p) => {
    if (p && typeof p.tunnelId === 'string') cb(p);
  });
}

export function onProxiesEvent(tunnelId: string, cb: (proxies: Record<string, boolean>) => void): Promise<Unlisten> {
  return listen<ProxiesEvent>('frpc://proxies', (p) => {
    if (p && p.tunnelId === tunnelId) cb(p.proxies ?? {});
  });
}

export function onLogEvent(tunnelId: string | undefined, cb: (e: LogEvent) => void): Promise<Unlisten> {
  return listen<LogEvent>('frpc://log', (p) => {
    if (p && (tunnelId === undefined || p.tunnelId === tunnelId)) cb(p);
  });
}

// ---- live status map -------------------------------------------------------

export interface LiveStatusState {
  map: Record<string, string>;
  seeded: boolean;
  launchFaults: Record<string, true>;
}

export interface LiveStatusDeps {
  statusAll: () => Promise<Record<string, string>>;
  faultsAll: () => Promise<string[]>;
  onStatus: (cb: (e: StatusEvent) => void) => Promise<Unlisten>;
  listen: (event: string, cb: () => void) => Promise<Unlisten>;
  shell: boolean;
}

const defaultDeps: LiveStatusDeps = {
  statusAll: agentStatusAll,
  faultsAll: launchFaultsAll,
  onStatus: onStatusEvent,
  listen: (event, cb) => listen(event, cb),
  shell: inDesktopShell,
};

export interface LiveStatusStore {
  get(): LiveStatusState;
  subscribe(cb: () => void): () => void;
  dispose(): void;
}

/** One live status map; the one-shot answers never overwrite entries that events wrote first. */
export function createLiveTunnelStatus(deps: LiveStatusDeps = defaultDeps): LiveStatusStore {
  let state: LiveStatusState = { map: {}, seeded: false, launchFaults: {} };
  let disposed = false;
  // Tunnels whose fault flag an event has decided, true or false.
  const seenFault: Record<string, boolean> = {};
  const subs = new Set<() => void>();
  const unlistens: Unlisten[] = [];
  const set = (next: LiveStatusState) => {
    if (disposed) return;
    state = next;
    subs.forEach((f) => f());
  };
  const keep = (p: Promise<Unlisten>) =>
    p.then(
      (un) => (disposed ? un() : unlistens.push(un)),
      () => {},
    );

  // Both one-shot reads are asked at creation; once a session event has emptied the map,
  // their answers describe the old session and are dropped.
  let sessionChanged = false;

  deps.statusAll().then(
    (all) => {
      if (!sessionChanged) set({ ...state, map: { ...(all ?? {}), ...state.map }, seeded: true });
    },
    () => {},
  );
  deps.faultsAll().then(
    (ids) => {
      if (sessionChanged) return;
      const faults: Record<string, true> = {};
      for (const id of ids ?? []) faults[id] = true;
      // An event may already have cleared a fault: its entry, true or absent, wins.
      const merged: Record<string, true> = {};
      for (const id of Object.keys(faults)) if (!(id in seenFault)) merged[id] = true;
      for (const [id, v] of Object.entries(state.launchFaults)) if (v) merged[id] = true;
      set({ ...state, launchFaults: merged });
    },
    () => {},
  );
  keep(
    deps.onStatus((e) => {
      const fault = e.status === 'errored' && e.cause === 'launch';
      seenFault[e.tunnelId] = fault;
      const launchFaults = { ...state.launchFaults };
      if (fault) launchFaults[e.tunnelId] = true;
      else delete launchFaults[e.tunnelId];
      set({ ...state, map: { ...state.map, [e.tunnelId]: e.status }, launchFaults });
    }),
  );
  if (deps.shell) {
    const clear = () => {
      sessionChanged = true;
      for (const k of Object.keys(seenFault)) delete seenFault[k];
      set({ ...state, map: {}, launchFaults: {} });
    };
    for (const ev of ['session-expired', 'session-logout', 'session-restored']) keep(deps.listen(ev, clear));
  }

  return {
    get: () => state,
    subscribe(cb) {
      subs.add(cb);
      return () => subs.delete(cb);
    },
    dispose() {
      disposed = true;
      subs.clear();
      unlistens.splice(0).forEach((un) => un());
    },
  };
}

/** The live status map of one screen, alive while the screen is mounted. */
export function useLiveTunnelStatus(): LiveStatusState {
  const [store, setStore] = useState<LiveStatusStore | null>(null);
  useEffect(() => {
    const s = createLiveTunnelStatus();
    setStore(s);
    return () => s.dispose();
  }, []);
  return useSyncExternalStore(
    (cb) => (store ? store.subscribe(cb) : () => {}),
    () => (store ? store.get() : EMPTY_LIVE),
  );
}

const EMPTY_LIVE: LiveStatusState = { map: {}, seeded: false, launchFaults: {} };

/** Whether the agent executable is present; undefined until answered, a failed call counts as true. */
export function useAgentAvailable(trigger?: unknown): boolean | undefined {
  const [available, setAvailable] = useState<boolean | undefined>(undefined);
  useEffect(() => {
    let alive = true;
    agentPresent().then(
      (v) => alive && setAvailable(v !== false),
      () => alive && setAvailable(true),
    );
    return () => {
      alive = false;
    };
  }, [trigger]);
  return available;
}

export function tunnelOnline(t: Pick<TunnelView, 'locked' | 'online'>, status: string | null | undefined): boolean {
  if (t.locked) return false;
  if (status === undefined || status === null) return t.online;
  return status === 'running';
}

let autostartDone = false;

/** Starts the tunnels of the autostart list, once per page load of the console. */
export function runConsoleAutostart(): void {
  if (autostartDone) return;
  autostartDone = true;
  autostartList().then(
    (ids) => {
      for (const id of ids ?? []) startTunnel(id).catch(() => {});
    },
    () => {},
  );
}
