import { inDesktopShell, openUrl } from './bridge';
import { DASHBOARD_BASE_URL_SLASH } from './profile';
import { toast } from './toast';

export function dashboardUrlFor(path: string): string {
  const base = DASHBOARD_BASE_URL_SLASH.replace(/\/+$/, '');
  if (!path) return `${base}/`;
  return base + (path.startsWith('/') ? path : `/${path}`);
}

export async function openDashboard(path: string): Promise<void> {
  const url = dashboardUrlFor(path);
  if (inDesktopShell) {
    await openUrl(url);
    return;
  }
  const w = window.open(url, '_blank', 'noopener,noreferrer');
  // With "noopener" most browsers return null even on success, so only a throw counts.
  void w;
}

export function dashboardHost(): string {
  try {
    return new URL(DASHBOARD_BASE_URL_SLASH).hostname;
  } catch {
    return DASHBOARD_BASE_URL_SLASH;
  }
}

export function openFailedText(): string {
  return `打开浏览器失败，请手动访问 ${dashboardHost()}`;
}

export async function openConsoleInBrowser(path = '', successText = '已在浏览器中打开控制台'): Promise<boolean> {
  try {
    await openDashboard(path);
    toast.success(successText);
    return true;
  } catch {
    toast.error(openFailedText());
    return false;
  }
}
