import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

let systemDark = false;
const mqListeners = new Set<() => void>();

beforeEach(() => {
  localStorage.clear();
  document.documentElement.className = '';
  systemDark = false;
  mqListeners.clear();
  vi.stubGlobal('matchMedia', () => ({
    get matches() {
      return systemDark;
    },
    addEventListener: (_: string, cb: () => void) => mqListeners.add(cb),
  }));
});
afterEach(() => vi.unstubAllGlobals());

async function loadTheme() {
  vi.resetModules();
  const t = await import('./theme');
  t.initTheme();
  return t;
}
const isDarkClass = () => document.documentElement.classList.contains('nv-dark');

describe('theme', () => {
  it.each([
    [null, 'light', false],
    ['light', 'light', false],
    ['dark', 'dark', true],
    ['system', 'system', false],
    ['Dark', 'light', false],
    ['purple', 'light', false],
  ])('stored %s -> mode %s', async (stored, mode, dark) => {
    if (stored !== null) localStorage.setItem('nv-theme', stored);
    const t = await loadTheme();
    expect(t.getThemeMode()).toBe(mode);
    expect(isDarkClass()).toBe(dark);
  });

  it('follows the system only in system mode', async () => {
    const t = await loadTheme();
    const seen = vi.fn();
    t.subscribeTheme(seen);
    systemDark = true;
    mqListeners.forEach((f) => f());
    expect(isDarkClass()).toBe(false);
    t.setTheme('system');
    expect(isDarkClass()).toBe(true);
    systemDark = false;
    mqListeners.forEach((f) => f());
    expect(isDarkClass()).toBe(false);
    expect(seen).toHaveBeenCalledTimes(2);
    expect(localStorage.getItem('nv-theme')).toBe('system');
  });

  it('adopts a change made by the other window without storing it again', async () => {
    const t = await loadTheme();
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    localStorage.setItem('nv-theme', 'dark');
    setItem.mockClear();
    window.dispatchEvent(new StorageEvent('storage', { key: 'nv-theme', newValue: 'dark' }));
    expect(t.getThemeMode()).toBe('dark');
    expect(isDarkClass()).toBe(true);
    expect(setItem).not.toHaveBeenCalled();
    setItem.mockRestore();
  });
});
