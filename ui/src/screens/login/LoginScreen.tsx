import { Button, Spin } from 'antd';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { Icon } from '../../components/Icon';
import { Logo } from '../../components/Logo';
import { inDesktopShell } from '../../lib/bridge';
import { openDashboard, openFailedText } from '../../lib/dashboard';
import { cancelSignIn, describeLoginError, onSignInError, reopenSignIn, ssoErrorMessage, startSignIn } from '../../lib/sso';
import { useTheme } from '../../lib/theme';
import { toast } from '../../lib/toast';
import { Mascot } from './Mascot';

/** The window's backdrop and the stage its card stands on. */
export function LoginFrame({ children }: { children: ReactNode }) {
  const dots = `nv-dots-${useId().replace(/:/g, '')}`;
  return (
    <div className="nv-login">
      <div className="nv-login-bg" aria-hidden="true">
        <span className="nv-orb nv-orb-a" />
        <span className="nv-orb nv-orb-b" />
        <svg className="nv-login-grid" width="100%" height="100%">
          <defs>
            <pattern id={dots} width="22" height="22" patternUnits="userSpaceOnUse">
              <circle cx="1.5" cy="1.5" r="1.2" fill="var(--nv-line-2)" />
            </pattern>
          </defs>
          <rect width="100%" height="100%" fill={`url(#${dots})`} />
        </svg>
      </div>
      <div className="nv-login-drag nv-drag" />
      <div className="nv-login-stage">{children}</div>
    </div>
  );
}

/** The first card; the page is also served with it drawn, before its script runs. */
export function LoginIntro({ dark, onSignIn, onRegister }: { dark: boolean; onSignIn?: () => void; onRegister?: () => void }) {
  return (
    <div className="nv-login-card">
      <Mascot dark={dark} />
      <div className="nv-login-brand">
        <Logo size={30} />
        <div>
          <div className="nv-login-wordmark">Norvane</div>
          <div className="nv-login-sub">诺凡内网穿透</div>
        </div>
      </div>
      <h1 className="nv-login-heading">欢迎回来</h1>
      <p className="nv-login-line">登录以继续，让连接如常。</p>
      <Button type="primary" size="large" block className="nv-login-btn" onClick={onSignIn}>
        授权登录
        <Icon name="arrowRight" size={16} />
      </Button>
      <div className="nv-login-footer">
        还没有账号？
        <a
          href="#"
          onClick={(e) => {
            e.preventDefault();
            onRegister?.();
          }}
        >
          免费注册
        </a>
      </div>
    </div>
  );
}

type Panel = 'intro' | 'loading' | 'waiting';

export function LoginScreen({ onSuccess }: { onSuccess?: () => void }) {
  const { dark } = useTheme();
  const [panel, setPanel] = useState<Panel>('intro');
  const mounted = useRef(true);
  const unsubscribe = useRef<(() => void) | null>(null);

  const dropListener = () => {
    const un = unsubscribe.current;
    unsubscribe.current = null;
    un?.();
  };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      dropListener();
      cancelSignIn().catch(() => {});
    };
  }, []);

  const signIn = async () => {
    if (!inDesktopShell) {
      onSuccess?.();
      return;
    }
    setPanel('loading');
    try {
      await startSignIn();
    } catch (err) {
      dropListener();
      if (!mounted.current) return;
      toast.error(describeLoginError(err));
      setPanel('intro');
      return;
    }
    if (!mounted.current) return;
    setPanel('waiting');
    try {
      const un = await onSignInError((code) => {
        dropListener();
        if (!mounted.current) return;
        toast.error(ssoErrorMessage(code));
        setPanel('intro');
      });
      if (mounted.current) unsubscribe.current = un;
      else un();
    } catch {
      // Without the listener an error would never reach the screen; the core's own time-out still ends the attempt.
    }
  };

  const back = () => {
    dropListener();
    cancelSignIn().catch(() => {});
    setPanel('intro');
  };

  const register = async () => {
    try {
      await openDashboard('');
      toast.success('已在浏览器中打开官网');
    } catch {
      toast.error(openFailedText());
    }
  };

  return (
    <LoginFrame>
      {panel === 'intro' ? (
        <LoginIntro key="intro" dark={dark} onSignIn={signIn} onRegister={() => void register()} />
      ) : panel === 'loading' ? (
        <div className="nv-login-card is-center" key="loading">
          <Spin size="large" />
          <h2 className="nv-login-heading small">正在打开浏览器…</h2>
          <p className="nv-login-line">正在启动本地服务并唤起系统浏览器</p>
        </div>
      ) : (
        <div className="nv-login-card is-center" key="waiting">
          <button type="button" className="nv-login-back" aria-label="返回" onClick={back}>
            <Icon name="chevR" size={18} style={{ transform: 'rotate(180deg)' }} />
          </button>
          <div className="nv-login-track" aria-hidden="true">
            <span className="nv-track-line" />
            <span className="nv-track-runner">
              <Logo size={34} />
            </span>
          </div>
          <h2 className="nv-login-heading small">请在浏览器中完成登录</h2>
          <p className="nv-login-line">已为你打开系统浏览器，登录成功后会自动返回客户端。</p>
          <Button size="large" ghost type="primary" onClick={() => void reopenSignIn().catch(() => {})}>
            重新打开浏览器
          </Button>
        </div>
      )}
    </LoginFrame>
  );
}
