import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../../test/fakeBridge';
import { cleanup, render } from '../../test/render';
import type { HomeData } from './model';

const toasts: string[] = [];
vi.mock('../../lib/toast', () => ({
  toast: {
    success: (t: string) => toasts.push(`success:${t}`),
    error: (t: string) => toasts.push(`error:${t}`),
    warning: () => {},
    info: () => {},
  },
}));

afterEach(async () => {
  toasts.length = 0;
  await cleanup();
  removeFakeBridge();
  localStorage.clear();
  vi.restoreAllMocks();
});
beforeAll(() => import('antd'), 60_000);

const KEY = 'norvane-overview-notice-read-ids';

function data(checkedIn = false): HomeData {
  return {
    account: { greeting: '上午好，138****6688', checkedIn },
    plan: { hasPlan: false, tier: 'Flex', badge: '', label: '未订阅套餐', expiryText: '未订阅', daysLeft: 0 },
    budget: { used: 0, total: 0, remain: 0, pct: 0, level: 'ok' },
    traffic: { spark: [0, 0], today: 0, week: 0 },
    nodes: [],
    tunnels: [],
    announcements: [
      { id: 31, kind: '系统维护', body: 'a' },
      { id: 30, kind: '新节点上线', body: 'b' },
    ],
  };
}

/**
 * The page under a data router whose loader answers `data`; check-in answers come
 * from `checkIn` (a thrown error is a failed request). The bridge must exist before
 * the service layer loads: it decides once whether it runs in the shell.
 */
async function page(
  home: HomeData,
  checkIn: () => unknown = () => ({ code: 10000, msg: 'ok', data: 0 }),
  agentPresent: () => unknown = () => true,
) {
  vi.resetModules();
  const pending: (() => void)[] = [];
  const fake = installFakeBridge({
    api_request: (args) => {
      if (!String(args.url).endsWith('/user/checkIn')) return { status: 200, body: '{"code":10000,"data":null}' };
      return new Promise((resolve, reject) =>
        pending.push(() => {
          try {
            resolve({ status: 200, body: JSON.stringify(checkIn()) });
          } catch (e) {
            reject(String(e));
          }
        }),
      );
    },
    frpc_available: agentPresent,
    frpc_status_all: () => ({}),
    frpc_launch_faults_all: () => [],
  });
  const { createMemoryRouter, RouterProvider } = await import('react-router-dom');
  const wiring = await import('../../lib/wiring');
  const { HomePage } = await import('./HomePage');
  const revalidations = vi.fn(async () => true);
  wiring.setRouteRevalidator(revalidations);
  const router = createMemoryRouter([{ path: '/', element: <HomePage />, loader: () => home }]);
  const view = await render(<RouterProvider router={router} />);
  const checkIns = () => fake.calls.filter((c) => c.cmd === 'api_request' && String(c.args.url).endsWith('/user/checkIn')).length;
  const answer = () => view.run(() => pending.shift()?.());
  return { view, checkIns, answer, revalidations };
}

describe('home page', { timeout: 20_000 }, () => {
  it('a double click checks in once; the reward toast comes once and the routes reload', async () => {
    const p = await page(data(), () => ({ code: 10000, msg: 'ok', data: 1024 ** 3 }));
    await p.view.run(() => {
      p.view.button('签到').click();
      p.view.button('签到').click();
    });
    await p.answer();
    expect([p.checkIns(), toasts, p.revalidations.mock.calls.length]).toEqual([1, ['success:签到成功，奖励 1.0 GB 流量'], 1]);
  });

  it.each([
    ['a failed request', () => { throw new Error('network down'); }, 'error:签到失败，请稍后重试'],
    ['a refusal', () => ({ code: 20002, msg: '今日已签到，明天再来吧' }), 'error:今日已签到，明天再来吧'],
  ])('%s shows its error, reloads nothing and can be tried again', async (_n, answer, toast) => {
    const p = await page(data(), answer);
    await p.view.click(p.view.button('签到'));
    await p.answer();
    expect([toasts, p.revalidations.mock.calls.length]).toEqual([[toast], 0]);
    await p.view.click(p.view.button('签到'));
    expect(p.checkIns()).toBe(2);
  });

  it('an account already checked in sends nothing', async () => {
    const p = await page(data(true));
    await p.view.click(p.view.button('今日已签到'));
    expect(p.checkIns()).toBe(0);
  });

  it.each([
    ['present', () => true, '全部服务正常'],
    ['missing', () => false, '核心组件缺失'],
    ['unknown (the call failed)', () => Promise.reject('x'), '全部服务正常'],
  ])('agent %s: the pill reads %s', async (_n, present, text) => {
    const p = await page(data(), undefined, present);
    expect(p.view.container.querySelector('.nv-home-pill')?.textContent).toBe(text);
  });

  it('prunes stored ids the service no longer lists and counts the rest as read', async () => {
    localStorage.setItem(KEY, JSON.stringify([31, 7]));
    const p = await page(data());
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual([31]);
    expect(p.view.container.querySelector('.nv-home-badge')?.getAttribute('data-count')).toBe('1');
    // The badge is drawn; the bell's name says the count.
    expect(p.view.button('消息，1 条未读')).toBeTruthy();
  });

  it('the message tabs answer the arrow keys, and the list is the panel of the chosen tab', async () => {
    const p = await page(data());
    await p.view.click(p.view.button('消息，2 条未读'));
    const tab = (name: string) => [...document.querySelectorAll<HTMLElement>('.nv-home-drawer [role="tab"]')].find((t) => t.textContent?.startsWith(name))!;
    const panel = () => document.querySelector('.nv-home-drawer [role="tabpanel"]')!;
    const chosen = () => [...document.querySelectorAll('.nv-home-drawer [role="tab"]')].map((t) => `${t.textContent}:${t.getAttribute('aria-selected')}:${t.getAttribute('tabindex')}`);
    expect(chosen()).toEqual(['全部 2:true:0', '未读 2:false:-1']);
    expect(panel().getAttribute('aria-labelledby')).toBe(tab('全部').id);
    tab('全部').focus();
    for (const [key, selected] of [
      ['ArrowRight', '未读'],
      ['ArrowRight', '全部'],
      ['ArrowLeft', '未读'],
      ['Home', '全部'],
      ['End', '未读'],
    ]) {
      await p.view.run(() => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
      expect([document.activeElement, panel().getAttribute('aria-labelledby')], key).toEqual([tab(selected), tab(selected).id]);
    }
    expect(chosen()).toEqual(['全部 2:false:-1', '未读 2:true:0']);
  });

  it('marks read even when the storage refuses to write', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    const p = await page(data());
    await p.view.click(p.view.button('消息，2 条未读'));
    await p.view.click(p.view.button('全部已读'));
    expect(p.view.container.querySelector('.nv-home-badge')).toBeNull();
    expect(p.view.button('消息')).toBeTruthy();
    expect(p.view.button('未读')).toBeTruthy();
  });
});
