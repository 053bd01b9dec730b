import { Button } from 'antd';
import { useEffect } from 'react';
import { isRouteErrorResponse, useLocation, useNavigate, useRevalidator, useRouteError } from 'react-router-dom';
import { Icon } from '../../components/Icon';
import { FullSpinner } from '../../components/Spinner';
import { SessionExpiredError } from '../../lib/session';
import './RouteError.css';

/** One line for the app log (the shell copies page errors there). */
export function describeRouteError(error: unknown): string {
  if (isRouteErrorResponse(error)) return `${error.status} ${error.statusText}`.trim();
  if (error instanceof Error) {
    const head = `${error.name}: ${error.message}`;
    return error.stack?.includes(error.message) ? error.stack : `${head}\n${error.stack ?? ''}`.trim();
  }
  try {
    return typeof error === 'string' ? error : JSON.stringify(error);
  } catch {
    return String(error);
  }
}

/**
 * Error element of the console routes. A failed session guard gets the spinner while the
 * window wiring moves to the login window; every other loader or render error is logged
 * and offers a retry. In `page` scope a guard failure is passed up to the window's element.
 */
export function RouteError({ scope }: { scope: 'window' | 'page' }) {
  const error = useRouteError();
  const expired = error instanceof SessionExpiredError;
  if (expired && scope === 'page') throw error;
  return expired ? <FullSpinner /> : <ErrorView error={error} scope={scope} />;
}

function ErrorView({ error, scope }: { error: unknown; scope: 'window' | 'page' }) {
  const revalidator = useRevalidator();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const busy = revalidator.state === 'loading';

  useEffect(() => {
    console.error(`页面出错 ${pathname}: ${describeRouteError(error)}`);
  }, [error, pathname]);

  return (
    <div className={`nv-route-error is-${scope}`} role="alert">
      <span className="nv-route-error-icon" aria-hidden="true">
        <Icon name="info" size={26} />
      </span>
      <h2 className="nv-route-error-title">页面加载失败</h2>
      <p className="nv-route-error-text">加载或显示这个页面时出了问题，请重试。</p>
      <div className="nv-route-error-actions">
        <Button type="primary" loading={busy} onClick={() => revalidator.revalidate()}>
          重试
        </Button>
        {pathname !== '/' ? <Button onClick={() => navigate('/')}>返回首页</Button> : null}
      </div>
    </div>
  );
}
