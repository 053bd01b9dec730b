import { formatUptime, hasTime, planTier, type PlanTier } from './format';
import type { NodeGroup, PortRecord, TunnelRecord } from './types';

export interface PortView {
  id: number | string | undefined;
  name: string;
  proto: string;
  localIp: string;
  localPort: number | string | undefined;
  remotePort: number | string | undefined;
  local: string;
  remote: string;
  online: boolean;
  domain: string;
  proxyName: string;
}

export interface TunnelView {
  id: string;
  name: string;
  node: string;
  ip: string;
  online: boolean;
  locked: boolean;
  bannedReason: string;
  os: string;
  uptimeText: string;
  maps: PortView[];
  protos: string[];
}

export interface NodeView {
  nodeID: number | string;
  name: string;
  area: string;
  netType: string;
  online: boolean;
  onlineCount: number;
  tier: PlanTier;
  load: number | null;
  startPort: number | undefined;
  endPort: number | undefined;
  disabledUdp: boolean;
}

const present = (v: unknown) => v !== undefined && v !== null && v !== '';
const text = (v: unknown) => (present(v) ? String(v) : '');

export function toPortView(p: PortRecord, nodeAddress: string): PortView {
  const protocol = text(p.protocol) || 'tcp';
  const localIp = text(p.local_ip);
  const domain = text(p.domain);
  let remote = '—';
  if (domain) remote = domain;
  else if (nodeAddress && present(p.remote_port)) remote = `${nodeAddress}:${p.remote_port}`;
  return {
    id: p.id,
    name: text(p.remark) || `${protocol.toLowerCase()}:${text(p.local_port)}`,
    proto: protocol.toUpperCase(),
    localIp,
    localPort: p.local_port,
    remotePort: p.remote_port,
    local: `${localIp}:${text(p.local_port)}`,
    remote,
    online: p.status === 1,
    domain,
    proxyName: text(p.proxy_name),
  };
}

const OS_NAMES: Record<string, string> = { darwin: 'macOS', windows: 'Windows', linux: 'Linux' };

export function toTunnelView(t: TunnelRecord, now: number = Date.now()): TunnelView {
  const online = t.status === 1;
  const ip = text(t.node_info?.remote_ip);
  const clientOs = text(t.tun_conns_info?.client_os);
  const created = t.tun_conns_info?.created_time;
  const maps = (Array.isArray(t.proxy_info) ? t.proxy_info : []).map((p) => toPortView(p ?? {}, ip));
  const protos: string[] = [];
  for (const m of maps) if (!protos.includes(m.proto)) protos.push(m.proto);
  return {
    id: String(t.tunnel_id),
    name: text(t.name),
    node: text(t.node_info?.name) || '—',
    ip,
    online,
    locked: t.status === 3,
    bannedReason: text(t.banned_reason),
    os: clientOs ? (OS_NAMES[clientOs] ?? clientOs) : '—',
    uptimeText: online && hasTime(created) ? formatUptime(now - Number(created)) : '—',
    maps,
    protos,
  };
}

export function toNodeViews(groups: NodeGroup[] | null | undefined): NodeView[] {
  const out: NodeView[] = [];
  for (const g of Array.isArray(groups) ? groups : []) {
    for (const n of Array.isArray(g?.node_detail) ? g.node_detail : []) {
      if (!n || n.status === -1) continue;
      const max = Number(n.tun_max) || 0;
      const count = Number(n.online_count) || 0;
      out.push({
        nodeID: n.nodeID,
        name: text(n.name),
        area: text(g.area),
        netType: text(n.net_type),
        online: n.status === 1,
        onlineCount: count,
        tier: planTier(n.plan_level),
        load: max > 0 ? Math.min(1, count / max) : null,
        startPort: n.start_port,
        endPort: n.end_port,
        disabledUdp: n.disabled_udp === true,
      });
    }
  }
  return out;
}

export interface NodeGroupView {
  area: string;
  nodes: NodeView[];
}

/** Nodes whose name, area or network type contains the query, grouped by area in first-seen order. */
export function groupNodes(nodes: NodeView[], query: string): NodeGroupView[] {
  const q = query.trim().toLowerCase();
  const groups: NodeGroupView[] = [];
  for (const n of nodes) {
    if (q && ![n.name, n.area, n.netType].join(' ').toLowerCase().includes(q)) continue;
    let g = groups.find((x) => x.area === n.area);
    if (!g) groups.push((g = { area: n.area, nodes: [] }));
    g.nodes.push(n);
  }
  return groups;
}

export function loadPercent(load: number | null): number {
  return load === null ? 0 : Math.round(load * 100);
}

export function emptyNodesText(nodes: NodeView[]): string {
  return nodes.length === 0 ? '暂无可用节点' : '无匹配节点';
}
