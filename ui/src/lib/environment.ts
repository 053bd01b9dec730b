export type OsName = 'windows' | 'macos' | 'linux' | 'other';

export function detectOs(): OsName {
  const nav = navigator as Navigator & { userAgentData?: { platform?: string } };
  const hint = (nav.userAgentData?.platform || nav.platform || nav.userAgent || '').toLowerCase();
  if (hint.includes('win')) return 'windows';
  if (hint.includes('mac')) return 'macos';
  if (hint.includes('linux')) return 'linux';
  return 'other';
}

export const OS: OsName = typeof navigator === 'undefined' ? 'other' : detectOs();
export const IS_WINDOWS = OS === 'windows';

/** Marks the root while the page is hidden so styles can pause every animation. */
export function installSuspendedMarker(): void {
  const root = document.documentElement;
  const sync = () => root.toggleAttribute('data-nv-suspended', document.visibilityState === 'hidden');
  sync();
  document.addEventListener('visibilitychange', sync);
}

export function installEnvironment(): void {
  document.documentElement.setAttribute('data-os', OS);
  installSuspendedMarker();
}
