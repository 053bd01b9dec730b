import { platformDisplayName } from '../../lib/format';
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
