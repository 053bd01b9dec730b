import { Navigate, createHashRouter, type RouteObject } from 'react-router-dom';
import { FullSpinner } from '../../components/Spinner';
import { requireSession } from '../../lib/session';
import { setRouteRevalidator } from '../../lib/wiring';
import { DomainsPage, HomePage, SettingsPage, StorePage, TunnelDetailPage, TunnelsPage } from '../pages';
import { ConsoleLayout } from './ConsoleLayout';
import { consoleRootLoader, emptyLoader } from './loaders';

export const consoleRoutes: RouteObject[] = [
  {
    id: 'console',
    path: '/',
    element: <ConsoleLayout />,
    // A guard failure lands here while the window wiring moves to the login window.
    errorElement: <FullSpinner />,
    // First load: the spinner fades in only if the account answer is slow.
    hydrateFallbackElement: <FullSpinner delayed />,
    loader: requireSession(consoleRootLoader),
    children: [
      { index: true, element: <HomePage />, loader: requireSession(emptyLoader) },
      { path: 'tunnels', element: <TunnelsPage />, loader: requireSession(emptyLoader) },
      { path: 'tunnels/:tunnelId', element: <TunnelDetailPage />, loader: requireSession(emptyLoader) },
      { path: 'domains', element: <DomainsPage />, loader: requireSession(emptyLoader) },
      { path: 'store', element: <StorePage />, loader: requireSession(emptyLoader) },
      { path: 'settings', element: <SettingsPage /> },
      { path: '*', element: <Navigate to="/" replace /> },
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
