import { formatBytes } from '../../lib/format';

export type UpdatePhase = 'confirm' | 'downloading' | 'installing' | 'error';

export interface DialogState {
  open: boolean;
  phase: UpdatePhase;
  downloaded: number;
  total: number | null;
  error: string;
}

export type DialogAction =
  | { type: 'open' }
  | { type: 'close' }
  | { type: 'start' }
  | { type: 'started'; total: number | null }
  | { type: 'progress'; chunk: number }
  | { type: 'finished' }
  | { type: 'fail'; message: string };

export const CLOSED: DialogState = { open: false, phase: 'confirm', downloaded: 0, total: null, error: '' };

export const isBusy = (phase: UpdatePhase) => phase === 'downloading' || phase === 'installing';

export const FALLBACK_ERROR = '更新失败，请稍后重试';

export function dialogReducer(state: DialogState, action: DialogAction): DialogState {
  switch (action.type) {
    case 'open':
      return { ...state, open: true };
    case 'close':
      // Neither the buttons nor the close mark may interrupt a download or an install.
      return isBusy(state.phase) ? state : CLOSED;
    case 'start':
      return { ...state, phase: 'downloading', downloaded: 0, total: null, error: '' };
    case 'started':
      return { ...state, total: action.total && action.total > 0 ? action.total : null };
    case 'progress':
      return state.phase === 'downloading'
        ? { ...state, downloaded: state.downloaded + Math.max(0, action.chunk || 0) }
        : state;
    case 'finished':
      return { ...state, phase: 'installing' };
    case 'fail':
      return { ...state, phase: 'error', error: action.message || FALLBACK_ERROR };
  }
}

export function percentOf(downloaded: number, total: number | null): number {
  if (!total || total <= 0) return 0;
  return Math.min(100, Math.floor((downloaded * 100) / total));
}

/** The bold part beside "下载中": the sizes, and the percentage when the total is known. */
export function progressText(downloaded: number, total: number | null): string {
  if (!total) return formatBytes(downloaded);
  return `${formatBytes(downloaded)} / ${formatBytes(total)} · ${percentOf(downloaded, total)}%`;
}

export function errorMessage(err: unknown): string {
  if (typeof err === 'string') return err || FALLBACK_ERROR;
  if (err instanceof Error) return err.message || FALLBACK_ERROR;
  return FALLBACK_ERROR;
}
