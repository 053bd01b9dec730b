import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '../test/render';

const toasts: string[] = [];
vi.mock('../lib/toast', () => ({
  toast: {
    success: (t: string) => toasts.push(`success:${t}`),
    error: (t: string) => toasts.push(`error:${t}`),
    warning: () => {},
    info: () => {},
  },
}));

afterEach(() => {
  toasts.length = 0;
  return cleanup();
});
// The component kit is large; load it once, outside any one test's time limit.
beforeAll(() => import('antd'), 60_000);

/** The dialog for one task kind, with a route revalidation that answers when the test says. */
async function dialog() {
  vi.resetModules();
  const wiring = await import('../lib/wiring');
  const { AccountTaskDialog } = await import('./AccountTaskDialog');
  const answers: ((ok: boolean) => void)[] = [];
  wiring.setRouteRevalidator(() => new Promise<boolean>((r) => answers.push(r)));
  const onClose = vi.fn();
  const view = await render(<AccountTaskDialog kind="renew" onClose={onClose} />);
  return { view, answers, onClose, refresh: () => view.button('我已完成，刷新') };
}

describe('account task dialog', { timeout: 20_000 }, () => {
  it('a double click on refresh runs one refresh, then closes with its toast', async () => {
    const d = await dialog();
    await d.view.run(() => {
      d.refresh().click();
      d.refresh().click();
    });
    expect(d.answers).toHaveLength(1);
    await d.view.run(() => d.answers[0](true));
    expect([toasts, d.onClose.mock.calls.length]).toEqual([['success:已刷新订阅状态'], 1]);
  });

  it('a failed refresh stays open and can be tried again', async () => {
    const d = await dialog();
    await d.view.click(d.refresh());
    await d.view.run(() => d.answers[0](false));
    expect([toasts, d.onClose.mock.calls.length]).toEqual([['error:刷新失败，请稍后重试'], 0]);
    await d.view.click(d.refresh());
    expect(d.answers).toHaveLength(2);
  });
});
