export type DisplayStatus = 'banned' | 'connected' | 'connecting' | 'errored' | 'otherDevice' | 'stopped';
export type StatusColor = 'red' | 'green' | 'blue' | 'amber' | 'grey';

export interface DisplayStatusInfo {
  status: DisplayStatus;
  label: string;
  short: string;
  color: StatusColor;
  pulse: boolean;
}

const TABLE: Record<DisplayStatus, Omit<DisplayStatusInfo, 'status'>> = {
  banned: { label: '已封禁', short: '已封禁', color: 'red', pulse: false },
  connected: { label: '已连接', short: '已连接', color: 'green', pulse: true },
  connecting: { label: '连接中', short: '连接中', color: 'blue', pulse: false },
  errored: { label: '连接异常', short: '异常', color: 'red', pulse: false },
  otherDevice: { label: '其他设备连接', short: '其他设备', color: 'amber', pulse: false },
  stopped: { label: '已停止', short: '已停止', color: 'grey', pulse: false },
};

/** The colour token of each status colour. */
export const STATUS_COLOR_VAR: Record<StatusColor, string> = {
  red: 'var(--nv-red)',
  green: 'var(--nv-green)',
  blue: 'var(--nv-blue)',
  amber: 'var(--nv-amber)',
  grey: 'var(--nv-faint)',
};

export function tunnelDisplayStatus(locked: boolean, online: boolean, local: string | null | undefined): DisplayStatusInfo {
  let s: DisplayStatus;
  if (locked) s = 'banned';
  else if (local === 'running') s = 'connected';
  else if (local === 'starting') s = 'connecting';
  else if (local === 'errored') s = 'errored';
  else if (online) s = 'otherDevice';
  else s = 'stopped';
  return { status: s, ...TABLE[s] };
}

export function isOnlineDisplay(s: DisplayStatus): boolean {
  return s === 'connected' || s === 'connecting' || s === 'otherDevice';
}

/** Outside the shell the local agent status is inferred from the service's flag. */
export function previewLocalStatus(online: boolean): 'running' | 'stopped' {
  return online ? 'running' : 'stopped';
}
