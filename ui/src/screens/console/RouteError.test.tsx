import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { Outlet, RouterProvider, createMemoryRouter } from 'react-router-dom';
import { SessionExpiredError } from '../../lib/session';
import { cleanup, render } from '../../test/render';
import { RouteError } from './RouteError';

type Fault = 'none' | 'expired' | 'error' | 'render';

function fail(f: Fault) {
  if (f === 'expired') throw new SessionExpiredError();
  if (f === 'error') throw new Error('boom');
}

/** The console's route shape: a layout with its window-wide element, pages under a page-wide one. */
function app(faults: { root: Fault; page: Fault }) {
  function Page() {
    if (faults.page === 'render') throw new TypeError('cannot read x');
    return <p>page content</p>;
  }
  const router = createMemoryRouter(
    [
      {
        path: '/',
        element: (
          <div>
            <nav>sidebar</nav>
            <Outlet />
          </div>
        ),
        errorElement: <RouteError scope="window" />,
        loader: () => (fail(faults.root), null),
        children: [
          {
            errorElement: <RouteError scope="page" />,
            children: [{ index: true, element: <Page />, loader: () => (fail(faults.page), null) }],
          },
        ],
      },
    ],
    { future: { v7_relativeSplatPath: true } },
  );
  return render(<RouterProvider router={router} future={{ v7_startTransition: true }} />);
}

const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
afterEach(() => {
  logged.mockClear();
  return cleanup();
});
// The component kit is large; load it once, outside any one test's time limit.
beforeAll(() => import('antd'), 60_000);
const appLog = () => logged.mock.calls.map((c) => String(c[0])).filter((m) => m.startsWith('页面出错'));

describe('console route errors', { timeout: 20_000 }, () => {
  it.each([
    ['root guard', { root: 'expired', page: 'none' }, 'spinner'],
    ['page guard', { root: 'none', page: 'expired' }, 'spinner'],
    ['root loader error', { root: 'error', page: 'none' }, 'window'],
    ['page loader error', { root: 'none', page: 'error' }, 'page'],
    ['page render error', { root: 'none', page: 'render' }, 'page'],
  ] as const)('%s', async (_n, faults, want) => {
    const view = await app({ ...faults });
    const spinner = view.container.querySelector('.nv-full-spinner');
    const errorView = view.container.querySelector('.nv-route-error');
    expect([!!spinner, errorView?.className ?? null, view.text().includes('sidebar')]).toEqual(
      want === 'spinner'
        ? [true, null, false]
        : [false, `nv-route-error is-${want}`, want === 'page'],
    );
    if (want === 'spinner') expect(appLog()).toEqual([]);
    else expect(appLog()).toEqual([expect.stringMatching(/^页面出错 \/: (Type)?Error: (boom|cannot read x)/)]);
  });

  it('retry re-runs the loaders and shows the page once they succeed', async () => {
    const faults = { root: 'none' as Fault, page: 'error' as Fault };
    const view = await app(faults);
    expect(view.text()).toContain('页面加载失败');
    faults.page = 'none';
    await view.click(view.button('重试'));
    expect(view.text()).toContain('page content');
    expect(view.text()).not.toContain('页面加载失败');
  });
});
