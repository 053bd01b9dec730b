import type { AxiosError } from 'axios';
import { inDesktopShell, invoke, listen } from './bridge';
import { API_BASE_URL, DASHBOARD_BASE_URL } from './profile';

const noSlash = (u: string) => u.replace(/\/+$/, '');

export async function startSignIn(): Promise<void> {
  if (!inDesktopShell) return;
  await invoke('sso_begin', { dashboardUrl: noSlash(DASHBOARD_BASE_URL), apiUrl: noSlash(API_BASE_URL) });
}

export async function cancelSignIn(): Promise<void> {
  if (!inDesktopShell) return;
  await invoke('sso_cancel');
}

export async function reopenSignIn(): Promise<void> {
  if (!inDesktopShell) return;
  await invoke('sso_reopen');
}

/** Calls back with the code of each "sso-error"; resolves to the unsubscribe function. */
export function onSignInError(cb: (code: string) => void): Promise<() => void> {
  return listen<{ code?: unknown } | null>('sso-error', (p) => cb(typeof p?.code === 'string' ? p.code : ''));
}

const SSO_ERRORS: Record<string, string> = {
  banned: '该账号已被封禁，请联系客服',
  conflict: '账号绑定冲突，请联系客服',
  rate_limited: '操作过于频繁，请稍后再试',
  state_mismatch: '登录校验失败，请重新登录',
  timeout: '登录超时，请重试',
};

export function ssoErrorMessage(code: unknown): string {
  return (typeof code === 'string' && Object.hasOwn(SSO_ERRORS, code) && SSO_ERRORS[code]) || '登录失败，请重试';
}

// Axios's own test, without pulling its runtime into the sign-in window's script.
function isAxiosError(err: unknown): err is AxiosError {
  return typeof err === 'object' && err !== null && (err as { isAxiosError?: unknown }).isAxiosError === true;
}

export function describeLoginError(err: unknown): string {
  if (isAxiosError(err)) {
    if (err.code === 'ERR_NETWORK') return '网络连接失败，请检查网络后重试';
    if (err.code === 'ECONNABORTED' || err.code === 'ETIMEDOUT' || err.code === 'ERR_CANCELED') {
      return '请求超时，请稍后重试';
    }
    if ((err.response?.status ?? 0) >= 500) return '服务器繁忙，请稍后重试';
    return '登录失败，请稍后重试';
  }
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  return '登录失败，请稍后重试';
}
