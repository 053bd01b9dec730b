import type { PlanInfo } from './types';

export function positiveNumber(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'] as const;

export function formatBytesParts(bytes: unknown, decimals = 1): { value: string; unit: string } {
  let v = positiveNumber(bytes);
  let i = 0;
  while (v >= 1024 && i < BYTE_UNITS.length - 1) {
    v /= 1024;
    i++;
  }
  const d = i === 0 || v >= 100 ? 0 : decimals;
  return { value: v.toFixed(d), unit: BYTE_UNITS[i] };
}

export function formatBytes(bytes: unknown, decimals = 1): string {
  const { value, unit } = formatBytesParts(bytes, decimals);
  return `${value} ${unit}`;
}

const DAY_MS = 86400000;

function localMidnight(t: number | Date): Date {
  const d = new Date(t);
  d.setHours(0, 0, 0, 0);
  return d;
}

export interface TrafficRecord {
  date?: string | number;
  traffic?: unknown;
}

export function lastSevenDays(
  records: TrafficRecord[] | null | undefined,
  now: number | Date = Date.now(),
): { series: number[]; today: number; week: number } {
  const first = localMidnight(now);
  first.setDate(first.getDate() - 6);
  const series = [0, 0, 0, 0, 0, 0, 0];
  for (const r of records ?? []) {
    if (r?.date === undefined || r.date === null || r.date === '') continue;
    const at = localMidnight(typeof r.date === 'number' ? r.date : parseLocalDate(r.date));
    if (Number.isNaN(at.getTime())) continue;
    // Rounding absorbs the hour gained or lost across a daylight-saving change.
    const idx = Math.round((at.getTime() - first.getTime()) / DAY_MS);
    if (idx >= 0 && idx <= 6) series[idx] += positiveNumber(r.traffic);
  }
  return { series, today: series[6], week: series.reduce((a, b) => a + b, 0) };
}

// "2024-05-01" alone would parse as UTC midnight; dates from the service are local days.
function parseLocalDate(s: string): number {
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(s.trim());
  if (m) return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime();
  return new Date(s).getTime();
}

export function atLeastTwo(series: number[]): number[] {
  if (series.length >= 2) return series;
  if (series.length === 1) return [series[0], series[0]];
  return [0, 0];
}

export type BudgetLevel = 'ok' | 'warning' | 'error';

export function trafficBudget(plan: PlanInfo | null | undefined): {
  used: number;
  total: number;
  remain: number;
  pct: number;
  level: BudgetLevel;
} {
  const used = Number(plan?.used_traffic) || 0;
  const total = (Number(plan?.plan_traffic) || 0) + (Number(plan?.addon_traffic) || 0);
  const remain = Math.max(0, total - used);
  const pct = total > 0 ? Math.max(0, 100 - Math.min(100, (used / total) * 100)) : 0;
  const level: BudgetLevel = total <= 0 || pct >= 20 ? 'ok' : pct >= 5 ? 'warning' : 'error';
  return { used, total, remain, pct, level };
}

export function formatGB(bytes: unknown): string {
  const n = Number(bytes) || 0;
  return `${(n / 1024 ** 3).toFixed(2)} GB`;
}

export function daysLeft(expiry: number | null | undefined, now: number = Date.now()): number {
  if (!expiry) return 0;
  return Math.max(0, Math.ceil((expiry - now) / DAY_MS));
}

const pad2 = (n: number) => String(n).padStart(2, '0');

export function hasTime(ms: unknown): ms is number | string {
  // The service writes 0 for "no time"; 1970 is never a real value here.
  if (!ms) return false;
  return Number.isFinite(new Date(ms as number).getTime());
}

export function formatDateTime(ms: number | string | null | undefined): string {
  if (!hasTime(ms)) return '';
  const d = new Date(ms);
  return `${formatDate(ms)} ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

export function formatDate(ms: number | string | null | undefined): string {
  if (!hasTime(ms)) return '';
  const d = new Date(ms);
  return `${String(d.getFullYear()).padStart(4, '0')}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

export function formatUptime(ms: unknown): string {
  const n = typeof ms === 'number' ? ms : Number.NaN;
  if (!Number.isFinite(n) || n <= 0) return '—';
  const totalMin = Math.floor(n / 60000);
  const days = Math.floor(totalMin / 1440);
  const hours = Math.floor((totalMin % 1440) / 60);
  const mins = totalMin % 60;
  const hm = `${pad2(hours)}:${pad2(mins)}`;
  return days > 0 ? `${days}天 ${hm}` : hm;
}

export function greetingFor(now: number | Date = Date.now()): string {
  const h = new Date(now).getHours();
  if (h < 6) return '凌晨好';
  if (h < 11) return '上午好';
  if (h < 13) return '中午好';
  if (h < 18) return '下午好';
  return '晚上好';
}

export type PlanTier = 'Flex' | 'Pro' | 'Ultra';

export function planTier(name: unknown): PlanTier {
  const n = typeof name === 'string' ? name.toLowerCase() : '';
  if (n.includes('ultra')) return 'Ultra';
  if (n.includes('pro')) return 'Pro';
  return 'Flex';
}

export function platformDisplayName(p: unknown): string {
  switch (p) {
    case 'windows':
      return 'Windows';
    case 'macos':
      return 'macOS';
    case 'linux':
      return 'Linux';
    default:
      return '桌面端';
  }
}
