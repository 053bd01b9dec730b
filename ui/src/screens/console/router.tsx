import { useEffect } from 'react';
import { Navigate, Outlet, createHashRouter, type RouteObject } from 'react-router-dom';
import { FullSpinner } from '../../components/Spinner';
import { requireSession } from '../../lib/session';
import { setRouteRevalidator } from '../../lib/wiring';
import { DomainsPage } from '../domains/DomainsPage';
import { domainsLoader } from '../domains/loader';
import { HomePage } from '../home/HomePage';
import { homeLoader } from '../home/loader';
import { SettingsPage } from '../settings/SettingsPage';
import { settingsLoader } from '../settings/loader';
import { StorePage } from '../store/StorePage';
import { storeLoader } from '../store/loader';
import { TunnelDetailPage } from '../tunnel-detail/TunnelDetailPage';
import { tunnelDetailLoader } from '../tunnel-detail/loader';
import { TunnelsPage } from '../tunnels/TunnelsPage';
import { UpdateProvider } from '../update/UpdateNotice';
import { tunnelsLoader } from '../tunnels/loader';
import { ConsoleLayout } from './ConsoleLayout';
import { RouteError } from './RouteError';
import { consoleRootLoader } from './loaders';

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
    // First load: the spinner fades in only if the account answer is slow.
    hydrateFallbackElement: <FullSpinner delayed />,
    loader: requireSession(consoleRootLoader),
    children: [
      {
        element: <Pages />,
        // A page's own failure stays in the content area, so the navigation still works.
        errorElement: <RouteError scope="page" />,
        children: [
          { index: true, element: <HomePage />, loader: requireSession(homeLoader) },
          { path: 'tunnels', element: <TunnelsPage />, loader: requireSession(tunnelsLoader) },
          { path: 'tunnels/:tunnelId', element: <TunnelDetailPage />, loader: requireSession(tunnelDetailLoader) },
          { path: 'domains', element: <DomainsPage />, loader: requireSession(domainsLoader) },
          { path: 'store', element: <StorePage />, loader: requireSession(storeLoader) },
          { path: 'settings', element: <SettingsPage />, loader: settingsLoader },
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
    setRouteRevalidator(async () => {
      await r.revalidate();
      return !r.state.errors;
    });
    router = r;
  }
  return router;
}
