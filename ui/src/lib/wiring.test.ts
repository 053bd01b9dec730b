import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';

const toasts: string[] = [];
vi.mock('./toast', () => ({
  toast: {
    success: (t: string) => toasts.push(`success:${t}`),
    error: (t: string) => toasts.push(`error:${t}`),
    warning: (t: string) => toasts.push(`warning:${t}`),
    info: (t: string) => toasts.push(`info:${t}`),
  },
}));

async function load() {
  vi.resetModules();
  return { wiring: await import('./wiring'), session: await import('./session') };
}
const flush = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => {
  removeFakeBridge();
  toasts.length = 0;
  localStorage.clear();
});

describe('logout action', () => {
  it('tells the login window before and after switching, then re-runs the loaders', async () => {
    const order: string[] = [];
    const fake = installFakeBridge({
      logout: () => order.push('logout'),
      switch_window: (a) => order.push(`switch:${a.target}`),
    });
    fake.bridge.emitTo = (to, ev) => void order.push(`${to}:${ev}`);
    const { wiring } = await load();
    wiring.setRouteRevalidator(async () => (order.push('revalidate'), true));
    expect(await wiring.logout()).toBe(true);
    expect(order).toEqual(['logout', 'login:session-logout', 'switch:login', 'login:session-logout', 'revalidate']);
  });

  it('stays and says so when the core refuses', async () => {
    const fake = installFakeBridge({ logout: () => Promise.reject('钥匙串错误') });
    const { wiring } = await load();
    expect(await wiring.logout()).toBe(false);
    expect(toasts).toEqual(['error:退出登录失败，请重试']);
    expect(fake.count('switch_window')).toBe(0);
  });
});

describe('window wiring', () => {
  it('console: expiry switches to login, then forwards the event; restore clears the flag', async () => {
    const order: string[] = [];
    const fake = installFakeBridge({ switch_window: (a) => order.push(`switch:${a.target}`) });
    fake.bridge.emitTo = (to, ev) => void order.push(`${to}:${ev}`);
    const { wiring, session } = await load();
    const reval = vi.fn(async () => true);
    wiring.setRouteRevalidator(reval);
    wiring.installConsoleWiring();
    await flush();
    fake.fire('session-expired');
    await flush();
    expect(order).toEqual(['switch:login', 'login:session-expired']);
    expect(Number(localStorage.getItem('nv-session-expired-at'))).toBeGreaterThan(0);
    expect(reval).toHaveBeenCalledTimes(1);
    session.markSessionExpired();
    fake.fire('session-restored');
    expect(session.isSessionExpired()).toBe(false);
    expect(reval).toHaveBeenCalledTimes(2);
  });

  it('console: an expiry from before the listeners acts at once; a failed switch is only logged', async () => {
    const fake = installFakeBridge({ switch_window: () => Promise.reject('no window') });
    const { wiring, session } = await load();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    session.markSessionExpired();
    wiring.installConsoleWiring();
    await flush();
    expect(fake.count('switch_window')).toBe(1);
    expect(log).toHaveBeenCalledWith('switch_window failed', 'no window');
    log.mockRestore();
  });

  it('console: a reconnect after a network change toasts its count, and nothing when none was relaunched', async () => {
    const fake = installFakeBridge({});
    const { wiring } = await load();
    wiring.installConsoleWiring();
    await flush();
    fake.fire('frpc://reconnect', { reason: 'resume', tunnelIds: ['1001', '1002'] });
    fake.fire('frpc://reconnect', { reason: 'network', tunnelIds: [] });
    fake.fire('frpc://reconnect', null);
    expect(toasts).toEqual(['info:网络已恢复，正在重新连接 2 条隧道']);
  });

  it('login: expiry warns and remounts, logout remounts, and stop ends both', async () => {
    const fake = installFakeBridge({}, 'login');
    const { wiring } = await load();
    const remount = vi.fn();
    const stop = wiring.installLoginWiring(remount);
    await flush();
    fake.fire('session-expired');
    fake.fire('session-logout');
    expect(remount).toHaveBeenCalledTimes(2);
    expect(toasts).toEqual(['warning:登录已失效，请重新登录']);
    stop();
    fake.fire('session-logout');
    expect(remount).toHaveBeenCalledTimes(2);
  });

  it('login: an expiry handed over while the page was loading warns once as it starts; an old one does not', async () => {
    const cases: [string, number | null, string[]][] = [
      ['just handed over', Date.now() - 1000, ['warning:登录已失效，请重新登录']],
      ['from long ago', Date.now() - 120_000, []],
      ['none', null, []],
    ];
    for (const [name, at, expected] of cases) {
      if (at !== null) localStorage.setItem('nv-session-expired-at', String(at));
      const fake = installFakeBridge({}, 'login');
      const { wiring } = await load();
      const stop = wiring.installLoginWiring(vi.fn());
      await flush();
      expect(toasts, name).toEqual(expected);
      expect(localStorage.getItem('nv-session-expired-at'), name).toBeNull();
      // The event that follows a hand-over the page heard itself uses the note up.
      localStorage.setItem('nv-session-expired-at', String(Date.now()));
      fake.fire('session-expired');
      expect(localStorage.getItem('nv-session-expired-at'), name).toBeNull();
      stop();
      removeFakeBridge();
      toasts.length = 0;
    }
  });
});
