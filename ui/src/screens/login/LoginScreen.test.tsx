import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../../test/fakeBridge';
import { cleanup, render } from '../../test/render';

const toasts: string[] = [];
vi.mock('../../lib/toast', () => ({
  toast: {
    success: (t: string) => toasts.push(`success:${t}`),
    error: (t: string) => toasts.push(`error:${t}`),
    warning: (t: string) => toasts.push(`warning:${t}`),
    info: () => {},
  },
}));

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** The login screen in a fake shell whose `sso_begin` answers when the test says. */
async function loginScreen() {
  const begin = deferred();
  const fake = installFakeBridge({ sso_begin: () => begin.promise }, 'login');
  vi.resetModules();
  const { LoginScreen } = await import('./LoginScreen');
  const view = await render(<LoginScreen />);
  const panel = () =>
    view.text().includes('欢迎回来') ? 'intro' : view.text().includes('正在打开浏览器') ? 'loading' : 'waiting';
  const ssoError = (code: string) => view.run(() => fake.fire('sso-error', { code }));
  const toWaiting = async () => {
    await view.click(view.button('授权登录'));
    await view.run(begin.resolve);
  };
  return { fake, begin, view, panel, ssoError, toWaiting };
}

afterEach(async () => {
  await cleanup();
  removeFakeBridge();
  toasts.length = 0;
});
// The component kit is large; load it once, outside any one test's time limit.
beforeAll(() => import('antd'), 60_000);

describe('login screen', { timeout: 20_000 }, () => {
  it('goes intro → loading → waiting, asking the core to begin once', async () => {
    const s = await loginScreen();
    expect(s.panel()).toBe('intro');
    await s.view.click(s.view.button('授权登录'));
    expect(s.panel()).toBe('loading');
    await s.view.run(s.begin.resolve);
    expect(s.panel()).toBe('waiting');
    expect(s.fake.listening('sso-error')).toBe(1);
    expect(s.fake.count('sso_begin')).toBe(1);
  });

  it.each([
    ['timeout', '登录超时，请重试'],
    ['banned', '该账号已被封禁，请联系客服'],
    ['something-new', '登录失败，请重试'],
  ])('"sso-error" %s returns to the intro with its message, and only once', async (code, text) => {
    const s = await loginScreen();
    await s.toWaiting();
    await s.ssoError(code);
    expect([s.panel(), s.fake.listening('sso-error')]).toEqual(['intro', 0]);
    await s.ssoError(code);
    expect(toasts).toEqual([`error:${text}`]);
  });

  it('a failed start shows the core text and returns to the intro', async () => {
    const s = await loginScreen();
    await s.view.click(s.view.button('授权登录'));
    await s.view.run(() => s.begin.reject('打开浏览器失败：没有可用的浏览器'));
    expect([s.panel(), toasts]).toEqual(['intro', ['error:打开浏览器失败：没有可用的浏览器']]);
  });

  it('back cancels the sign-in and stops listening', async () => {
    const s = await loginScreen();
    await s.toWaiting();
    await s.view.click(s.view.button('返回'));
    expect([s.panel(), s.fake.count('sso_cancel'), s.fake.listening('sso-error')]).toEqual(['intro', 1, 0]);
    await s.ssoError('timeout');
    expect(toasts).toEqual([]);
  });

  it('unmount while waiting cancels the sign-in and stops listening', async () => {
    const s = await loginScreen();
    await s.toWaiting();
    await s.view.unmount();
    expect([s.fake.count('sso_cancel'), s.fake.listening('sso-error')]).toEqual([1, 0]);
  });

  it('unmount before the core answers: the late answer subscribes nothing', async () => {
    const s = await loginScreen();
    await s.view.click(s.view.button('授权登录'));
    await s.view.unmount();
    s.begin.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect([s.fake.count('sso_cancel'), s.fake.listening('sso-error')]).toEqual([1, 0]);
  });
});
