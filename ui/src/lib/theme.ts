import { useSyncExternalStore } from 'react';
import { inDesktopShell, invoke } from './bridge';

export type ThemeMode = 'light' | 'dark' | 'system';

export const THEME_KEY = 'nv-theme';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export function parseThemeMode(v: unknown): ThemeMode {
  return v === 'dark' || v === 'system' || v === 'light' ? v : 'light';
}

function readStored(): ThemeMode {
  try {
    return parseThemeMode(localStorage.getItem(THEME_KEY));
  } catch {
    return 'light';
  }
}

function systemDark(): boolean {
  try {
    return typeof matchMedia === 'function' && matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

export function effectiveDark(mode: ThemeMode, sysDark: boolean): boolean {
  return mode === 'dark' || (mode === 'system' && sysDark);
}

let mode: ThemeMode = 'light';
let dark = false;
let started = false;
const subs = new Set<() => void>();
let snapshot: { mode: ThemeMode; dark: boolean } = { mode, dark };

function apply(notify: boolean): void {
  const nextDark = effectiveDark(mode, systemDark());
  const changed = nextDark !== dark || snapshot.mode !== mode;
  dark = nextDark;
  document.documentElement.classList.toggle('nv-dark', dark);
  if (changed) snapshot = { mode, dark };
  if (notify && changed) subs.forEach((f) => f());
}

function tellShell(): void {
  if (inDesktopShell) invoke('set_window_theme', { mode }).catch(() => {});
}

function adopt(next: ThemeMode): void {
  mode = next;
  apply(true);
  tellShell();
}

/** Reads the stored mode, applies it and starts following the system and the other window. */
export function initTheme(): void {
  if (started) return;
  started = true;
  mode = readStored();
  apply(false);
  tellShell();
  try {
    matchMedia(DARK_QUERY).addEventListener('change', () => {
      if (mode === 'system') apply(true);
    });
  } catch {
    /* no media queries: the system preference stays unknown */
  }
  // Both windows share local storage; a change in the other one arrives here.
  window.addEventListener('storage', (e) => {
    if (e.key !== null && e.key !== THEME_KEY) return;
    const next = readStored();
    if (next !== mode) adopt(next);
  });
}

export function setTheme(next: ThemeMode): void {
  try {
    localStorage.setItem(THEME_KEY, next);
  } catch {
    /* the theme still applies for this page */
  }
  adopt(next);
}

export function getThemeMode(): ThemeMode {
  return mode;
}

export function isDarkTheme(): boolean {
  return dark;
}

export function subscribeTheme(cb: () => void): () => void {
  subs.add(cb);
  return () => subs.delete(cb);
}

export function useTheme(): { mode: ThemeMode; dark: boolean; setTheme: (m: ThemeMode) => void } {
  const s = useSyncExternalStore(subscribeTheme, () => snapshot);
  return { mode: s.mode, dark: s.dark, setTheme };
}
