import { useEffect, type ComponentType } from 'react';
import { Navigate, Outlet, createHashRouter, type LoaderFunctionArgs, type RouteObject } from 'react-router-dom';
import { reloadRoutes, setShownPathReader } from '../../lib/reload';
import { requireSession } from '../../lib/session';
import { setRouteRevalidator } from '../../lib/wiring';
import { UpdateProvider } from '../update/UpdateNotice';
import { ConsoleSkeleton } from './ConsoleFrame';
import { ConsoleLayout } from './ConsoleLayout';
import { RouteError } from './RouteError';
import { consoleRootLoader } from './loaders';

// Each screen is its own chunk, fetched on first visit: the windows start without the
// code of pages they do not show. A page's chunk and its loader run side by side.
function page<M>(load: () => Promise<M>, pick: (m: M) => ComponentType) {
  return async () => ({ Component: pick(await load()) });
}

type Loader = (args: LoaderFunctionArgs) => unknown;

function loaderOf<M>(load: () => Promise<M>, pick: (m: M) => Loader) {
  return async (args: LoaderFunctionArgs) => pick(await load())(args);
}

function guarded<M>(load: () => Promise<M>, pick: (m: M) => Loader) {
  return requireSession(loaderOf(load, pick));
}

/** The performance mark the start-up benchmark reads: the first console page with its data on screen. */
export const FIRST_PAGE_MARK = 'nv:console-first-page';
let firstPageMarked = false;

function Pages() {
  useEffect(() => {
    if (firstPageMarked) return;
    firstPageMarked = true;
    // After the frame that shows the committed page.
    requestAnimationFrame(() => requestAnimationFrame(() => performance.mark(FIRST_PAGE_MARK)));
  }, []);
  return <Outlet />;
}

export const consoleRoutes: RouteObject[] = [
  {
    id: 'console',
    path: '/',
    // The layout reads the update context itself (the settings item's dot), so the provider wraps it.
    element: (
      <UpdateProvider>
        <ConsoleLayout />
      </UpdateProvider>
    ),
    errorElement: <RouteError scope="window" />,
    // First load: the same frame the page was served with, until the account and first page answer.
    hydrateFallbackElement: <ConsoleSkeleton />,
    loader: requireSession(consoleRootLoader),
    children: [
      {
        element: <Pages />,
        // A page's own failure stays in the content area, so the navigation still works.
        errorElement: <RouteError scope="page" />,
        children: [
          {
            index: true,
            lazy: page(() => import('../home/HomePage'), (m) => m.HomePage),
            loader: guarded(() => import('../home/loader'), (m) => m.homeLoader),
          },
          {
            path: 'tunnels',
            lazy: page(() => import('../tunnels/TunnelsPage'), (m) => m.TunnelsPage),
            loader: guarded(() => import('../tunnels/loader'), (m) => m.tunnelsLoader),
          },
          {
            path: 'tunnels/:tunnelId',
            lazy: page(() => import('../tunnel-detail/TunnelDetailPage'), (m) => m.TunnelDetailPage),
            loader: guarded(() => import('../tunnel-detail/loader'), (m) => m.tunnelDetailLoader),
          },
          {
            path: 'domains',
            lazy: page(() => import('../domains/DomainsPage'), (m) => m.DomainsPage),
            loader: guarded(() => import('../domains/loader'), (m) => m.domainsLoader),
          },
          {
            path: 'store',
            lazy: page(() => import('../store/StorePage'), (m) => m.StorePage),
            loader: guarded(() => import('../store/loader'), (m) => m.storeLoader),
          },
          {
            path: 'settings',
            lazy: page(() => import('../settings/SettingsPage'), (m) => m.SettingsPage),
            loader: loaderOf(() => import('../settings/loader'), (m) => m.settingsLoader),
          },
          { path: '*', element: <Navigate to="/" replace /> },
        ],
      },
    ],
  },
];

let router: ReturnType<typeof createHashRouter> | null = null;

/** One router per page load; the page is served as a file, so routes live in the hash. */
export function consoleRouter() {
  if (!router) {
    const r = createHashRouter(consoleRoutes, {
      future: {
        v7_fetcherPersist: true,
        v7_normalizeFormMethod: true,
        v7_partialHydration: true,
        v7_relativeSplatPath: true,
        v7_skipActionErrorRevalidation: true,
      },
    });
    setRouteRevalidator(() => reloadRoutes(r));
    setShownPathReader(() => (r.state.navigation.state === 'idle' ? r.state.location.pathname : null));
    router = r;
  }
  return router;
}
