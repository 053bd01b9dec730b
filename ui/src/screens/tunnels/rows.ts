// The rows of the tunnels list: the service's view of each tunnel joined with
// what this machine's agents report, then filtered and searched.
import { formatUptime } from '../../lib/format';
import { isOnlineDisplay, previewLocalStatus, tunnelDisplayStatus, type DisplayStatusInfo } from '../../lib/tunnelStatus';
import type { TunnelView } from '../../lib/views';

export interface TunnelRow {
  t: TunnelView;
  ds: DisplayStatusInfo;
  os: string;
  uptimeText: string;
  online: boolean;
}

export interface LocalRuntime {
  statuses: Record<string, string>;
  startedAt: Record<string, number>;
}

export function deriveRows(tunnels: TunnelView[], rt: LocalRuntime, localOs: string, shell: boolean, now: number): TunnelRow[] {
  return tunnels.map((t) => {
    const local = shell ? rt.statuses[t.id] : previewLocalStatus(t.online);
    const ds = tunnelDisplayStatus(t.locked, t.online, local);
    const here = ds.status === 'connected' || ds.status === 'connecting' || ds.status === 'errored';
    const started = rt.startedAt[t.id];
    return {
      t,
      ds,
      os: here ? localOs : t.online ? t.os : '—',
      uptimeText: started !== undefined && started !== null ? formatUptime(now - Number(started)) : '—',
      online: isOnlineDisplay(ds.status),
    };
  });
}

export type TunnelFilter = 'all' | 'online' | 'offline';

export function countRows(rows: TunnelRow[]): Record<TunnelFilter, number> {
  const online = rows.filter((r) => r.online).length;
  return { all: rows.length, online, offline: rows.length - online };
}

/** Name, node and every port's local and public address, lower-cased. */
export function searchText(t: TunnelView): string {
  return [t.name, t.node, ...t.maps.flatMap((m) => [m.local, m.remote])].join(' ').toLowerCase();
}

export function filterRows(rows: TunnelRow[], filter: TunnelFilter, query: string): TunnelRow[] {
  const q = query.toLowerCase();
  return rows.filter((r) => {
    if (filter === 'online' && !r.online) return false;
    if (filter === 'offline' && r.online) return false;
    return q === '' || searchText(r.t).includes(q);
  });
}

/** ":" and the port part of each mapping's local address. */
export function localPorts(t: TunnelView): string[] {
  return t.maps.map((m) => `:${m.local.slice(m.local.lastIndexOf(':') + 1)}`);
}

export function pageSubtitle(rows: TunnelRow[]): string {
  if (rows.length === 0) return '还没有隧道 · 创建后在这里统一管理';
  return `${countRows(rows).online} 条在线 · 共 ${rows.length} 条`;
}

export type TunnelsViewChoice = 'table' | 'cards';
export const VIEW_KEY = 'nv.tunnels.view';

/** The stored view; missing or unreadable gives the table, anything but "table" the cards. */
export function readViewChoice(storage: Pick<Storage, 'getItem'> | null | undefined): TunnelsViewChoice {
  try {
    const raw = storage?.getItem(VIEW_KEY);
    if (raw === null || raw === undefined) return 'table';
    return JSON.parse(raw) === 'table' ? 'table' : 'cards';
  } catch {
    return 'table';
  }
}

export function writeViewChoice(storage: Pick<Storage, 'setItem'> | null | undefined, v: TunnelsViewChoice): void {
  try {
    storage?.setItem(VIEW_KEY, JSON.stringify(v));
  } catch {
    // Storage unavailable: the choice lasts for this page only.
  }
}
