// The home dashboard's view models: service records in, plain rows out.
import { TIER_BADGES } from '../../lib/account';
import {
  atLeastTwo,
  daysLeft,
  formatBytes,
  formatBytesParts,
  formatDateTime,
  greetingFor,
  lastSevenDays,
  planTier,
  trafficBudget,
  type BudgetLevel,
  type PlanTier,
  type TrafficRecord,
} from '../../lib/format';
import { tunnelOnline } from '../../lib/tunnels';
import type { PortRecord, TunnelRecord, UserRecord } from '../../lib/types';
import type { Incomplete } from '../../lib/reload';

export interface HomeAccount {
  greeting: string;
  checkedIn: boolean;
}

export interface HomePlan {
  hasPlan: boolean;
  tier: PlanTier;
  badge: string;
  label: string;
  expiryText: string;
  daysLeft: number;
}

export type HomeBudget = ReturnType<typeof trafficBudget>;

export interface HomeTraffic {
  spark: number[];
  today: number;
  week: number;
}

export interface HomeNode {
  name: string;
  level: string;
  city: string;
  carrier: string;
  status: number;
  online: boolean;
  load: number;
  onlineCount: number;
}

export interface HomeTunnel {
  id: string;
  name: string;
  node: string;
  protocol: string;
  online: boolean;
  locked: boolean;
  local: string;
  remote: string;
}

export interface Announcement {
  id: number | string;
  kind: string;
  body: string;
}

export interface HomeData extends Incomplete {
  account: HomeAccount;
  plan: HomePlan;
  budget: HomeBudget;
  traffic: HomeTraffic;
  nodes: HomeNode[];
  tunnels: HomeTunnel[];
  announcements: Announcement[];
}

const present = (v: unknown) => v !== undefined && v !== null && v !== '';
const text = (v: unknown) => (present(v) ? String(v) : '');
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const record = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

// ---- mappings ---------------------------------------------------------------

export function accountView(user: UserRecord | null | undefined, now: number): HomeAccount {
  const me = user?.personal_info ?? null;
  return {
    greeting: `${greetingFor(now)}，${text(me?.phone_number) || '用户'}`,
    checkedIn: me?.check_in_status === 1,
  };
}

export function planView(user: UserRecord | null | undefined, now: number): HomePlan {
  const plan = user?.plan_info ?? null;
  const expire = Number(plan?.expire_date) || 0;
  const hasPlan = expire > 0;
  const tier: PlanTier = hasPlan ? planTier(plan?.plan_name) : 'Flex';
  return {
    hasPlan,
    tier,
    badge: TIER_BADGES[tier],
    label: hasPlan ? text(plan?.plan_name) : '未订阅套餐',
    expiryText: hasPlan ? `${formatDateTime(expire)} 到期` : '未订阅',
    daysLeft: daysLeft(hasPlan ? expire : 0, now),
  };
}

export function budgetView(user: UserRecord | null | undefined): HomeBudget {
  return trafficBudget(user?.plan_info ?? null);
}

export function trafficView(records: unknown, now: number): HomeTraffic {
  if (!Array.isArray(records)) return { spark: [0, 0], today: 0, week: 0 };
  const { series, today, week } = lastSevenDays(records as TrafficRecord[], now);
  return { spark: atLeastTwo(series), today, week };
}

/** Rows of the "/user/tunnel/nodeView" answer, hidden nodes left out, in display order. */
export function nodeRows(data: unknown): HomeNode[] {
  const out: HomeNode[] = [];
  for (const level of list(record(data).node_list)) {
    const l = record(level);
    for (const area of list(l.area_data)) {
      const a = record(area);
      for (const item of list(a.node_item)) {
        const n = record(item);
        const status = Number(n.status);
        if (status === -1) continue;
        const max = Number(n.tun_max) || 0;
        const count = Number(n.online_count) || 0;
        out.push({
          name: text(n.node_name),
          level: text(l.level_name),
          city: text(a.location),
          carrier: text(n.net_type),
          status,
          online: status === 1,
          load: max > 0 ? Math.min(1, Math.max(0, count / max)) : 0,
          onlineCount: count,
        });
      }
    }
  }
  return sortNodes(out);
}

const availabilityRank = (status: number) => (status === 1 ? 0 : status === 3 ? 2 : 1);

function levelRank(level: string): number {
  const l = level.toLowerCase();
  if (l.includes('ultra')) return 0;
  if (l.includes('pro')) return 1;
  return 2;
}

/** Available first, then the higher plan level, then the lighter load. */
export function sortNodes(nodes: HomeNode[]): HomeNode[] {
  return [...nodes].sort(
    (a, b) =>
      availabilityRank(a.status) - availabilityRank(b.status) ||
      levelRank(a.level) - levelRank(b.level) ||
      a.load - b.load,
  );
}

export function tunnelRows(data: unknown): HomeTunnel[] {
  const out: HomeTunnel[] = [];
  for (const item of list(data)) {
    const t = record(item) as Partial<TunnelRecord>;
    if (t.status === -1 || !present(t.tunnel_id)) continue;
    const first = (list(t.proxy_info)[0] ?? null) as PortRecord | null;
    const remoteIp = text(t.node_info?.remote_ip);
    out.push({
      id: String(t.tunnel_id),
      name: text(t.name),
      node: text(t.node_info?.name) || '—',
      protocol: text(first?.protocol).toUpperCase() || 'TCP',
      online: t.status === 1,
      locked: t.status === 3,
      local: first ? `${text(first.local_ip)}:${text(first.local_port)}` : '—',
      remote: remoteIp && first && Number(first.remote_port) > 0 ? `${remoteIp}:${first.remote_port}` : '—',
    });
  }
  return out;
}

export function announcementRows(data: unknown): Announcement[] {
  const notices = list(record(record(data).page_info).notice);
  const out: Announcement[] = [];
  for (const item of notices) {
    const n = record(item);
    if (!present(n.id)) continue;
    out.push({ id: n.id as number | string, kind: text(n.title) || '通知', body: text(n.content) });
  }
  return out.sort((a, b) => Number(b.id) - Number(a.id));
}

// ---- header and chips ----------------------------------------------------

function onlineCities(nodes: HomeNode[]): number {
  return new Set(nodes.filter((n) => n.online).map((n) => n.city)).size;
}

export function headerSubtitle(tunnels: HomeTunnel[], nodes: HomeNode[]): string {
  if (tunnels.length === 0) return '尚未建立穿透 · 在「隧道」页新建隧道开始穿透';
  return `${nodes.filter((n) => n.online).length} 个节点在线 · 覆盖 ${onlineCities(nodes)} 城`;
}

export function linkChips(tunnels: HomeTunnel[], nodes: HomeNode[]): { label: string; value: string }[] {
  return [
    { label: '在线节点', value: `${nodes.filter((n) => n.online).length} / ${nodes.length}` },
    { label: '覆盖城市', value: String(onlineCities(nodes)) },
    { label: '在线隧道', value: `${tunnels.filter((t) => t.online).length} / ${tunnels.length}` },
  ];
}

// ---- live link ---------------------------------------------------------------

export type LiveMap = Record<string, string>;

export function tunnelRunning(t: HomeTunnel, live: LiveMap): boolean {
  return tunnelOnline(t, live[t.id]);
}

/** The tunnels this machine runs, whose local services the list marks. */
export function runningTunnelIds(tunnels: HomeTunnel[], live: LiveMap): string[] {
  return tunnels.filter((t) => !t.locked && live[t.id] === 'running').map((t) => t.id);
}

/** Nodes that carry at least one running tunnel, in node order. */

export function connectedNodes(nodes: HomeNode[], tunnels: HomeTunnel[], live: LiveMap): HomeNode[] {
  const used = new Set(tunnels.filter((t) => tunnelRunning(t, live)).map((t) => t.node));
  return nodes.filter((n) => used.has(n.name));
}

export const NODES_PER_PAGE = 3;

export interface PagerView {
  page: number;
  pages: number;
  shown: number[];
  /** null when nothing is connected */
  range: { first: number; last: number; total: number } | null;
  canPage: boolean;
}

/** Which slice of the connected nodes shows; a page past the end returns to the first. */
export function pagerView(total: number, page: number): PagerView {
  const pages = Math.max(1, Math.ceil(total / NODES_PER_PAGE));
  const p = page >= 0 && page < pages ? page : 0;
  const start = p * NODES_PER_PAGE;
  const end = Math.min(total, start + NODES_PER_PAGE);
  const shown: number[] = [];
  for (let i = start; i < end; i++) shown.push(i);
  return {
    page: p,
    pages,
    shown,
    range: total > 0 ? { first: start + 1, last: end, total } : null,
    canPage: pages > 1,
  };
}

/** Paging wraps around at both ends. */
export function turnPage(page: number, pages: number, step: 1 | -1): number {
  return (((page + step) % pages) + pages) % pages;
}

export const DIAGRAM = { width: 560, height: 224, localX: 56, nodeX: 280, publicX: 504, midY: 112 } as const;

/** Vertical centre of the index-th of `count` node cards in the drawing. */
export function nodeCardY(index: number, count: number): number {
  if (count <= 1) return DIAGRAM.midY;
  return 20 + ((index + 0.5) * 184) / count;
}

/** A horizontal S-curve between two points. */
export function linkCurve(x1: number, y1: number, x2: number, y2: number): string {
  const mx = (x1 + x2) / 2;
  return `M${x1} ${y1} C${mx} ${y1} ${mx} ${y2} ${x2} ${y2}`;
}

/** Polyline of a series scaled into a box, highest point at the top; flat series lie on the bottom. */
export function sparkPoints(series: number[], width: number, height: number, pad = 3): [number, number][] {
  const max = Math.max(0, ...series);
  const n = series.length;
  return series.map((v, i) => {
    const x = n > 1 ? (i / (n - 1)) * width : 0;
    const y = max > 0 ? pad + (1 - v / max) * (height - 2 * pad) : height - pad;
    return [Number(x.toFixed(2)), Number(y.toFixed(2))];
  });
}

/** The figure's number, its unit and how many decimals the counting number keeps. */
export function figureParts(bytes: number): { value: number; unit: string; decimals: number } {
  const { value, unit } = formatBytesParts(bytes);
  const dot = value.indexOf('.');
  return { value: Number(value), unit, decimals: dot < 0 ? 0 : value.length - dot - 1 };
}

// ---- lists --------------------------------------------------------------------

/** Case-insensitive match on name, city, carrier and plan level. */
export function filterNodes(nodes: HomeNode[], query: string): HomeNode[] {
  const q = query.trim().toLowerCase();
  if (!q) return nodes;
  return nodes.filter((n) => [n.name, n.city, n.carrier, n.level].some((f) => f.toLowerCase().includes(q)));
}

export const percent = (share: number) => `${Math.round(share * 100)}%`;

// ---- announcements read state ---------------------------------------------

export const READ_IDS_KEY = 'norvane-overview-notice-read-ids';

type Id = number | string;
const same = (a: Id, b: Id) => String(a) === String(b);

/** Stored text to a list of ids; anything unreadable is an empty list. */
export function parseReadIds(stored: string | null | undefined): Id[] {
  if (!stored) return [];
  try {
    const v: unknown = JSON.parse(stored);
    return Array.isArray(v) ? v.filter((x): x is Id => typeof x === 'number' || typeof x === 'string') : [];
  } catch {
    return [];
  }
}

/** Drops ids the service no longer lists; an empty list (a failed request) prunes nothing. */
export function pruneReadIds(read: Id[], announcements: Announcement[]): Id[] {
  if (announcements.length === 0) return read;
  return read.filter((id) => announcements.some((a) => same(a.id, id)));
}

export function unreadOf(announcements: Announcement[], read: Id[]): Announcement[] {
  return announcements.filter((a) => !read.some((id) => same(id, a.id)));
}

export function markRead(read: Id[], id: Id): Id[] {
  return read.some((r) => same(r, id)) ? read : [...read, id];
}

export function markAllRead(read: Id[], announcements: Announcement[]): Id[] {
  return unreadOf(announcements, read).reduce((acc, a) => [...acc, a.id], read);
}

export function badgeText(unread: number): string {
  return unread > 99 ? '99+' : String(unread);
}

/** The bell's accessible name: its badge is drawn, so the name carries the count. */
export function bellLabel(unread: number): string {
  return unread > 0 ? `消息，${unread} 条未读` : '消息';
}

// ---- budget ring --------------------------------------------------------------

export type RingTone = 'red' | 'amber' | 'blue';

export function ringTone(level: BudgetLevel): RingTone {
  if (level === 'error') return 'red';
  if (level === 'warning') return 'amber';
  return 'blue';
}

export function easeOutCubic(t: number): number {
  const c = Math.min(1, Math.max(0, t));
  return 1 - (1 - c) ** 3;
}

// ---- check-in -------------------------------------------------------------------

export interface CheckInOutcome {
  ok: boolean;
  text: string;
}

/** The toast for a check-in answer, or for a request that failed (null). */
export function checkInOutcome(answer: { code?: unknown; msg?: unknown; data?: unknown } | null): CheckInOutcome {
  if (!answer) return { ok: false, text: '签到失败，请稍后重试' };
  if (answer.code === 10000) {
    const reward = Number(answer.data);
    return { ok: true, text: reward > 0 ? `签到成功，奖励 ${formatBytes(reward)} 流量` : '签到成功' };
  }
  return { ok: false, text: text(answer.msg) || '签到失败' };
}
