import { formatBytes, platformDisplayName } from '../../lib/format';
import type { ThemeMode } from '../../lib/theme';

export type CloseAction = 'tray' | 'quit';

export const CLOSE_ACTION_LABELS: Record<CloseAction, string> = {
  tray: '最小化到菜单栏',
  quit: '退出 Norvane',
};

export const THEME_LABELS: Record<ThemeMode, string> = {
  light: '浅色模式',
  dark: '深色模式',
  system: '跟随系统',
};

export interface AgentCheck {
  actual: string | null;
  expected: string;
}

/** Reads the reply of `frpc_version`; anything unusable counts as "not yet known". */
export function parseAgentCheck(reply: unknown): AgentCheck | null {
  if (!reply || typeof reply !== 'object') return null;
  const r = reply as { actual?: unknown; expected?: unknown };
  const expected = typeof r.expected === 'string' ? r.expected : '';
  const actual = typeof r.actual === 'string' && r.actual ? r.actual : null;
  return { actual, expected };
}

export type AgentHealth = 'unknown' | 'healthy' | 'mismatch' | 'missing';

export function agentHealth(check: AgentCheck | null): AgentHealth {
  if (!check) return 'unknown';
  if (!check.actual) return 'missing';
  return check.actual === check.expected ? 'healthy' : 'mismatch';
}

/** The value and description of the "核心组件" row. */
export function agentRow(
  check: AgentCheck | null,
  platform: unknown,
): { value: string; description: string; bad: boolean } {
  const forPlatform = `frp for ${platformDisplayName(platform)}`;
  switch (agentHealth(check)) {
    case 'unknown':
      return { value: '—', description: forPlatform, bad: false };
    case 'healthy':
      return { value: `v${check!.actual}`, description: forPlatform, bad: false };
    case 'mismatch':
      return {
        value: `v${check!.actual} · 异常`,
        description: `版本与预期 v${check!.expected} 不符，请重新安装 Norvane 修复`,
        bad: true,
      };
    case 'missing':
      return {
        value: '未就位',
        description: '核心组件缺失或已损坏（可能被安全软件隔离），请重新安装 Norvane 修复',
        bad: true,
      };
  }
}

export function versionValue(version: string): string {
  return version ? `v${version}` : '—';
}

export function footerText(platform: unknown, version: string): string {
  const base = `Norvane for ${platformDisplayName(platform)}`;
  return version ? `${base} · v${version}` : base;
}

export function parseCloseAction(v: unknown): CloseAction {
  return v === 'quit' ? 'quit' : 'tray';
}

export interface LogUsage {
  tunnels: number;
  app: number;
}

export function parseLogUsage(reply: unknown): LogUsage {
  const r = (reply && typeof reply === 'object' ? reply : {}) as { tunnels?: unknown; app?: unknown };
  return { tunnels: Number(r.tunnels) || 0, app: Number(r.app) || 0 };
}

/**
 * Counts clicks that each follow the previous one within `gapMs`; reports true on
 * the `needed`-th, then starts over. A longer pause starts over too.
 */
export function createClickBurst(needed = 5, gapMs = 700) {
  let count = 0;
  let last = -Infinity;
  return (now: number): boolean => {
    count = now - last <= gapMs ? count + 1 : 1;
    last = now;
    if (count < needed) return false;
    count = 0;
    last = -Infinity;
    return true;
  };
}

/** Where an export of the diagnostic bundle stands. */
export type BundleState =
  | { kind: 'idle' }
  | { kind: 'writing'; stage: string; percent: number }
  | { kind: 'done'; path: string; bytes: number }
  | { kind: 'failed'; error: string };

export const BUNDLE_DESCRIPTION = '打包日志、隧道配置与版本信息，供联系客服时排查；密钥、令牌、密码与手机号已隐去';
export const BUNDLE_FAILED = '导出诊断包失败';

const two = (n: number) => String(n).padStart(2, '0');

/** The name the save dialog suggests, in local time: 诺凡诊断包-20261213-204500.zip. */
export function bundleFileName(now: Date): string {
  const day = `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  const time = `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  return `诺凡诊断包-${day}-${time}.zip`;
}

/** A "diagnostics://progress" payload; null when it is not one. */
export function parseBundleProgress(payload: unknown): { stage: string; percent: number } | null {
  if (!payload || typeof payload !== 'object') return null;
  const p = payload as { stage?: unknown; percent?: unknown };
  if (typeof p.stage !== 'string' || typeof p.percent !== 'number' || !Number.isFinite(p.percent)) return null;
  return { stage: p.stage, percent: Math.min(100, Math.max(0, Math.round(p.percent))) };
}

/** The reply of `diagnostics_export` as the done state; a reply without a path still counts as done. */
export function bundleDone(reply: unknown, picked: string): BundleState {
  const r = (reply && typeof reply === 'object' ? reply : {}) as { path?: unknown; bytes?: unknown };
  return {
    kind: 'done',
    path: typeof r.path === 'string' && r.path ? r.path : picked,
    bytes: Number(r.bytes) || 0,
  };
}

/** The core answers a failure with its display text; anything else reads as the generic one. */
export function bundleError(error: unknown): BundleState {
  return { kind: 'failed', error: typeof error === 'string' && error ? error : BUNDLE_FAILED };
}

/** What the "导出诊断包" row shows for a state. */
export function bundleRow(state: BundleState): {
  description: string;
  tone: 'normal' | 'done' | 'bad';
  percent: number | null;
  button: string;
  busy: boolean;
} {
  switch (state.kind) {
    case 'idle':
      return { description: BUNDLE_DESCRIPTION, tone: 'normal', percent: null, button: '导出', busy: false };
    case 'writing':
      return {
        description: `${state.stage}… ${state.percent}%`,
        tone: 'normal',
        percent: state.percent,
        button: '导出中',
        busy: true,
      };
    case 'done':
      return {
        description: `已导出（${formatBytes(state.bytes)}）：${state.path}`,
        tone: 'done',
        percent: null,
        button: '再次导出',
        busy: false,
      };
    case 'failed':
      return { description: state.error, tone: 'bad', percent: null, button: '重试', busy: false };
  }
}
