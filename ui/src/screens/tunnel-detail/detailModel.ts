// Pure rules of the tunnel detail page: loader shaping, the chain's tones,
// the header's action, the port table, the figures and the latency probe.
import { positiveNumber } from '../../lib/format';
import type { DisplayStatus } from '../../lib/tunnelStatus';
import type { PortView } from '../../lib/views';

// ---- loader shaping --------------------------------------------------------

export interface TrafficSummary {
  series: number[];
  total: number;
  today: number;
}

export interface ConnsSummary {
  series: number[];
  latest: number;
}

const sortKey = (v: unknown) => {
  const n = typeof v === 'number' ? v : Number(v);
  if (Number.isFinite(n)) return n;
  const d = new Date(String(v)).getTime();
  return Number.isFinite(d) ? d : 0;
};

const records = (v: unknown): Record<string, unknown>[] =>
  Array.isArray(v) ? v.filter((r): r is Record<string, unknown> => !!r && typeof r === 'object') : [];

export function trafficSummary(list: unknown): TrafficSummary {
  const sorted = records(list).sort((a, b) => sortKey(a.time) - sortKey(b.time));
  const series = sorted.map((r) => positiveNumber(r.total));
  return { series, total: series.reduce((a, b) => a + b, 0), today: series.length ? series[series.length - 1] : 0 };
}

export function connsSummary(list: unknown): ConnsSummary {
  const sorted = records(list).sort((a, b) => sortKey(a.time_stamp) - sortKey(b.time_stamp));
  const series = sorted.map((r) => {
    const n = Number(r.connections);
    return Number.isFinite(n) ? n : 0;
  });
  return { series, latest: series.length ? series[series.length - 1] : 0 };
}

// ---- figures ---------------------------------------------------------------

const COMPACT = new Intl.NumberFormat('en', { notation: 'compact', maximumFractionDigits: 1 });

/** Active connections in compact form; above 999 the full number, grouped by the locale, is the tooltip. */
export function compactCount(n: unknown, locale?: string): { text: string; tooltip: string } {
  const v = typeof n === 'number' ? n : Number(n);
  if (!Number.isFinite(v) || v <= 0) return { text: '0', tooltip: '' };
  if (v < 1000) return { text: String(v), tooltip: '' };
  return { text: COMPACT.format(v), tooltip: new Intl.NumberFormat(locale).format(v) };
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The running clock's text for an elapsed time in milliseconds. */
export function formatElapsed(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms) || ms <= 0) return '00:00:00';
  const total = Math.floor(ms / 1000);
  const days = Math.floor(total / 86400);
  const hours = Math.floor((total % 86400) / 3600);
  const mins = Math.floor((total % 3600) / 60);
  const secs = total % 60;
  if (days > 0) return `${days}天 ${pad2(hours)}:${pad2(mins)}`;
  return `${pad2(hours)}:${pad2(mins)}:${pad2(secs)}`;
}

export function clockText(online: boolean, startedAt: number | null, now: number): string {
  if (!online || startedAt === null) return '00:00:00';
  return formatElapsed(now - startedAt);
}

/** undefined: not measured; null: no answer. */
export function latencyText(online: boolean, ms: number | null | undefined): string {
  if (!online || ms === undefined) return '—';
  if (ms === null) return 'N/A';
  return `${ms} ms`;
}

// ---- chain card ------------------------------------------------------------

export type Tone = 'on' | 'connecting' | 'fault' | 'off';

export interface ChainCell {
  tone: Tone;
  label: string;
}

export interface ChainTones {
  local: ChainCell;
  node: ChainCell;
  pub: ChainCell;
  link1: Tone;
  link2: Tone;
}

const cell = (tone: Tone, label: string): ChainCell => ({ tone, label });

export function chainTones(status: DisplayStatus, coreFault: boolean): ChainTones {
  if (coreFault)
    return { local: cell('fault', '故障'), node: cell('off', '未连'), pub: cell('off', '中断'), link1: 'off', link2: 'off' };
  switch (status) {
    case 'connected':
      return { local: cell('on', '活跃'), node: cell('on', '在线'), pub: cell('on', '可达'), link1: 'on', link2: 'on' };
    case 'connecting':
      return {
        local: cell('connecting', '连接'),
        node: cell('connecting', '连接'),
        pub: cell('off', '待连'),
        link1: 'connecting',
        link2: 'off',
      };
    case 'errored':
      return { local: cell('connecting', '重连'), node: cell('fault', '故障'), pub: cell('off', '中断'), link1: 'fault', link2: 'off' };
    default:
      return { local: cell('off', '离线'), node: cell('off', '未连'), pub: cell('off', '不达'), link1: 'off', link2: 'off' };
  }
}

// ---- header ----------------------------------------------------------------

export type HeaderAction =
  | { kind: 'none' }
  | { kind: 'stop'; label: string }
  | { kind: 'otherDevice'; label: string; tooltip: string }
  | { kind: 'start'; label: string };

export function headerAction(
  locked: boolean,
  coreFault: boolean,
  phase: string | null | undefined,
  status: DisplayStatus,
): HeaderAction {
  if (locked) return { kind: 'none' };
  if (!coreFault && (phase === 'running' || phase === 'starting' || phase === 'errored'))
    return { kind: 'stop', label: phase === 'errored' ? '停止重连' : '隧道停止' };
  if (status === 'otherDevice')
    return { kind: 'otherDevice', label: '其他设备运行中', tooltip: '该隧道正在其他设备运行，离线后才能在本机启动' };
  return { kind: 'start', label: '隧道启动' };
}

export function headerStateLabel(coreFault: boolean, statusLabel: string): string {
  return coreFault ? '核心组件异常' : statusLabel;
}

/** `unanswered`: ports whose local service does not answer, counted while the tunnel runs. */
export function headerPortsText(online: boolean, locked: boolean, ports: Pick<PortView, 'online'>[], unanswered = 0): string {
  const total = ports.length;
  if (online) {
    const base = ` · ${total} 条映射（${ports.filter((p) => p.online).length} 在线）`;
    return unanswered > 0 ? `${base} · ${unanswered} 个本地服务未响应` : base;
  }
  if (locked) return ` · 端口映射已停止转发 · 共 ${total} 条映射`;
  return ` · 共 ${total} 条映射`;
}

// ---- ports -----------------------------------------------------------------

/** The proxy states while the agent runs: the answer, with newer event values over it. */
export function proxyStatesFor(
  phase: string | null | undefined,
  fromEvent: Record<string, boolean> | null,
  fromAnswer: Record<string, boolean> | null,
): Record<string, boolean> {
  if (phase !== 'running') return {};
  return { ...(fromAnswer ?? {}), ...(fromEvent ?? {}) };
}

export function livePorts(maps: PortView[], online: boolean, proxies: Record<string, boolean>): PortView[] {
  return maps.map((p) => ({
    ...p,
    online: online && (p.proxyName && p.proxyName in proxies ? proxies[p.proxyName] === true : p.online),
  }));
}

export function filterPorts(ports: PortView[], query: string): PortView[] {
  const q = query.toLowerCase();
  if (!q) return ports;
  return ports.filter((p) => `${p.name} ${p.local} ${p.remote}`.toLowerCase().includes(q));
}

export type AddressAction = { kind: 'open'; url: string } | { kind: 'copy'; text: string } | { kind: 'none' };

export function publicAddressAction(p: Pick<PortView, 'domain' | 'proto' | 'remote'>): AddressAction {
  if (p.domain) return { kind: 'open', url: `${p.proto.toLowerCase()}://${p.domain}` };
  if (p.remote && p.remote !== '—') return { kind: 'copy', text: p.remote };
  return { kind: 'none' };
}

// ---- latency probe ---------------------------------------------------------

export interface ProbeTimers {
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (id: unknown) => void;
}

export const PROBE_COUNT = 5;
export const PROBE_SPACING_MS = 150;

/**
 * Five pings, the k-th 150 ms × k after the start; the result is the smallest
 * answer in milliseconds, or null when none answered. `cancel` stops pending
 * pings and drops the result.
 */
export function probeLatency(
  ping: () => Promise<number | null>,
  onResult: (ms: number | null) => void,
  timers: ProbeTimers = { setTimeout: (f, ms) => setTimeout(f, ms), clearTimeout: (id) => clearTimeout(id as number) },
): () => void {
  let cancelled = false;
  const handles: unknown[] = [];
  const answers: (number | null)[] = [];
  const settle = (v: number | null) => {
    if (cancelled) return;
    answers.push(v);
    if (answers.length < PROBE_COUNT) return;
    const got = answers.filter((a): a is number => typeof a === 'number' && Number.isFinite(a));
    onResult(got.length ? Math.min(...got) : null);
  };
  for (let k = 0; k < PROBE_COUNT; k++) {
    handles.push(
      timers.setTimeout(() => {
        if (cancelled) return;
        let call: Promise<number | null>;
        try {
          call = ping();
        } catch {
          call = Promise.resolve(null);
        }
        call.then(
          (v) => settle(typeof v === 'number' ? v : null),
          () => settle(null),
        );
      }, PROBE_SPACING_MS * k),
    );
  }
  return () => {
    cancelled = true;
    handles.forEach((h) => timers.clearTimeout(h));
  };
}


