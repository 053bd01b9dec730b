import { api, fetchUserInfo } from '../../lib/api';
import { inDesktopShell, invoke } from '../../lib/bridge';
import { platformDisplayName } from '../../lib/format';
import { unwrapData } from '../../lib/http';
import { pageParts, type Incomplete } from '../../lib/reload';
import { SAMPLE_NODES, SAMPLE_TUNNELS } from '../../lib/sample';
import type { NodeGroup, TunnelRecord, UserRecord } from '../../lib/types';
import { toNodeViews, toTunnelView, type NodeView, type TunnelView } from '../../lib/views';

export interface TunnelsData extends Incomplete {
  tunnels: TunnelView[];
  nodes: NodeView[];
  /** Node id → the node's public address, for the latency probe. */
  nodeHosts: Record<string, string>;
  localOs: string;
  hasActivePlan: boolean;
  hasVerifiedIdentity: boolean;
}

export function hasActivePlan(user: UserRecord | null, now: number): boolean {
  const p = user?.plan_info;
  return !!p && p.plan_status === 1 && Number(p.expire_date) > now;
}

export const hasVerifiedIdentity = (user: UserRecord | null) => user?.personal_info?.auth_status === 1;

/** The address a node record names, when it names one; the latency probe needs it. */
export function nodeHosts(groups: NodeGroup[] | null | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const g of Array.isArray(groups) ? groups : []) {
    for (const n of Array.isArray(g?.node_detail) ? g.node_detail : []) {
      const host = (n as { remote_ip?: unknown } | null)?.remote_ip;
      if (n && typeof host === 'string' && host) out[String(n.nodeID)] = host;
    }
  }
  return out;
}

export function toTunnelsData(
  list: TunnelRecord[] | null,
  groups: NodeGroup[] | null,
  user: UserRecord | null,
  localOs: string,
  now: number,
): TunnelsData {
  const records = Array.isArray(list) ? list.filter((t) => t && t.status !== -1) : [];
  return {
    tunnels: records.map((t) => toTunnelView(t, now)),
    nodes: toNodeViews(groups),
    nodeHosts: nodeHosts(groups),
    localOs,
    hasActivePlan: hasActivePlan(user, now),
    hasVerifiedIdentity: hasVerifiedIdentity(user),
  };
}

async function localPlatform(): Promise<string> {
  try {
    return platformDisplayName(await invoke('app_platform'));
  } catch {
    return '桌面端';
  }
}

// Resolves, never throws: missing data shows as empty on a visit, and as it was on a reload.
export async function tunnelsLoader({ request }: { request?: Request } = {}): Promise<TunnelsData> {
  const now = Date.now();
  if (!inDesktopShell) {
    const data = toTunnelsData(SAMPLE_TUNNELS, SAMPLE_NODES, null, platformDisplayName(null), now);
    return { ...data, hasActivePlan: true, hasVerifiedIdentity: true };
  }
  const parts = pageParts(request);
  const [list, groups, user, os] = await Promise.all([
    parts.part('tunnels/list', unwrapData(api.tunnelList()) as Promise<TunnelRecord[] | null>),
    parts.part('tunnels/nodes', unwrapData(api.nodesAble()) as Promise<NodeGroup[] | null>),
    parts.part('tunnels/user', fetchUserInfo()),
    localPlatform(),
  ]);
  return { ...toTunnelsData(list, groups, user, os, now), incomplete: parts.incomplete() };
}
