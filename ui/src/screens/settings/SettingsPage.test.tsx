import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { Outlet, RouterProvider, createMemoryRouter } from 'react-router-dom';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../../test/fakeBridge';

const toasts: string[] = [];
vi.mock('../../lib/toast', () => ({
  toast: {
    success: (t: string) => toasts.push(`success:${t}`),
    error: (t: string) => toasts.push(`error:${t}`),
    warning: (t: string) => toasts.push(`warning:${t}`),
    info: () => {},
  },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLElement | null = null;

const BASE: Record<string, (a: Record<string, unknown>) => unknown> = {
  app_autostart_get: () => false,
  app_prefs_get: () => ({ hideOnStart: false, closeAction: 'tray' }),
  log_usage: () => ({ tunnels: 1536, app: 200 * 1024 * 1024 }),
  app_version: () => '2.0.5',
  app_platform: () => 'linux',
  frpc_version: () => ({ actual: '0.61.1', expected: '0.61.1' }),
};

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
};

/** Mounts the page inside a data router, as the console does, against a fake bridge. */
async function mount(handlers: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
  const fake = installFakeBridge({ ...BASE, ...handlers });
  vi.resetModules();
  const { SettingsPage } = await import('./SettingsPage');
  const router = createMemoryRouter([
    { id: 'console', path: '/', loader: () => ({ account: null }), element: <Outlet />, children: [{ index: true, element: <SettingsPage /> }] },
  ]);
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => root!.render(<RouterProvider router={router} />));
  await settle();
  return fake;
}

const text = () => host!.textContent ?? '';
const autostartSwitch = () => host!.querySelector<HTMLButtonElement>('button[role="switch"]')!;
const logRow = (title: string) => host!.querySelector<HTMLElement>(`[data-log-row="${title}"]`)!;
const click = async (el: Element) => {
  await act(async () => {
    el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  });
};

afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
  root = null;
  removeFakeBridge();
  toasts.length = 0;
  document.body.innerHTML = '';
});

// The component kit is large; load it once, outside any one test's time limit.
beforeAll(() => import('antd'), 60_000);

describe('settings page', { timeout: 20_000 }, () => {
  it('shows the loaded values', async () => {
    await mount();
    expect(text()).toContain('1.5 KB');
    expect(text()).toContain('200 MB');
    expect(text()).toContain('Norvane for Linux · v2.0.5');
    expect(text()).toContain('frp for Linux');
  });

  it.each([
    ['keeps the switch on when the command succeeds', () => null, 'true', []],
    ['puts the switch back and says so when the command fails', () => Promise.reject('失败'), 'false', ['error:设置开机自启失败']],
  ])('launch at login: %s', async (_name, answer, finalState, wantToasts) => {
    const fake = await mount({ app_autostart_set: answer });
    await click(autostartSwitch());
    await settle();
    expect(fake.calls.find((c) => c.cmd === 'app_autostart_set')?.args).toEqual({ on: true });
    expect(autostartSwitch().getAttribute('aria-checked')).toBe(finalState);
    expect(toasts).toEqual(wantToasts);
  });

  it('brings the previous close action back when saving it fails, sending closeAction alone', async () => {
    const fake = await mount({ app_prefs_set: () => Promise.reject('磁盘已满') });
    const selector = host!.querySelectorAll('.ant-select-selector')[1]!;
    await act(async () => {
      selector.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    await settle();
    const option = document.querySelector('.ant-select-item-option[title="退出 Norvane"]')!;
    await click(option);
    await settle();
    expect(fake.calls.find((c) => c.cmd === 'app_prefs_set')?.args).toEqual({ closeAction: 'quit' });
    expect(host!.querySelectorAll('.ant-select-selection-item')[1]?.textContent).toBe('最小化到菜单栏');
    expect(toasts).toEqual(['error:设置失败']);
  });

  it('opens a log folder on the fifth quick click only, and the clear button opens only its dialog', async () => {
    const fake = await mount();
    const row = logRow('隧道运行日志');
    for (let i = 0; i < 4; i++) await click(row);
    expect(fake.count('open_tunnels_log_dir')).toBe(0);
    await click(row);
    expect(fake.count('open_tunnels_log_dir')).toBe(1);

    await click(logRow('应用诊断日志').querySelector('button')!);
    await settle();
    expect(fake.count('open_log_dir')).toBe(0);
    expect(document.body.textContent).toContain('将清空 Norvane 自身的运行诊断日志');
  });

  it('clears a store, then reads both sizes again', async () => {
    let tunnels = 1536;
    const fake = await mount({
      log_usage: () => ({ tunnels, app: 0 }),
      clear_logs: () => {
        tunnels = 0;
        return null;
      },
    });
    await click(logRow('隧道运行日志').querySelector('button')!);
    await settle();
    const confirm = [...document.querySelectorAll('.ant-modal button')].find((b) => b.textContent?.replace(/\s/g, '') === '清空')!;
    await click(confirm);
    await settle();
    expect(fake.count('clear_logs')).toBe(1);
    expect(fake.count('log_usage')).toBe(2);
    expect(logRow('隧道运行日志').textContent).toContain('0 B');
    expect(toasts).toEqual(['success:已清空隧道日志']);
  });

  describe('the diagnostic bundle', () => {
    const bundleRow = () => host!.querySelector<HTMLElement>('[data-task-row="导出诊断包"]')!;

    it('asks where to save, shows the progress the core reports, then where it went', async () => {
      let finish: (v: unknown) => void = () => {};
      const fake = await mount({ diagnostics_export: () => new Promise((r) => (finish = r)) });
      const asked: Record<string, unknown>[] = [];
      fake.bridge.dialog.save = async (options) => {
        asked.push(options ?? {});
        return '/home/u/诊断.zip';
      };
      await click(bundleRow().querySelector('button')!);
      await settle();
      expect(asked[0]).toMatchObject({ title: '导出诊断包', filters: [{ name: 'ZIP 压缩包', extensions: ['zip'] }] });
      expect(String(asked[0]!.defaultPath)).toMatch(/^诺凡诊断包-\d{8}-\d{6}\.zip$/);
      expect(fake.calls.find((c) => c.cmd === 'diagnostics_export')?.args).toEqual({ path: '/home/u/诊断.zip' });

      await act(async () => fake.fire('diagnostics://progress', { stage: '正在收集隧道运行日志', percent: 30 }));
      expect(bundleRow().textContent).toContain('正在收集隧道运行日志… 30%');
      expect(bundleRow().querySelector('[role="progressbar"]')?.getAttribute('aria-valuenow')).toBe('30');

      await act(async () => finish({ path: '/home/u/诊断.zip', bytes: 1536 }));
      await settle();
      expect(bundleRow().textContent).toContain('已导出（1.5 KB）：/home/u/诊断.zip');
      expect(bundleRow().querySelector('[role="progressbar"]')).toBeNull();
      expect(toasts).toEqual(['success:诊断包已导出']);
      expect(fake.listening('diagnostics://progress')).toBe(0);
    });

    it('shows the core\'s error, and a cancelled dialog writes nothing', async () => {
      const fake = await mount({ diagnostics_export: () => Promise.reject('导出诊断包失败：磁盘空间不足') });
      await click(bundleRow().querySelector('button')!);
      await settle();
      expect(fake.count('diagnostics_export')).toBe(0);

      fake.bridge.dialog.save = async () => '/full/b.zip';
      await click(bundleRow().querySelector('button')!);
      await settle();
      expect(bundleRow().textContent).toContain('导出诊断包失败：磁盘空间不足');
      expect(toasts).toEqual(['error:导出诊断包失败：磁盘空间不足']);
    });
  });
});
