import { Button, Modal, Popover } from 'antd';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Outlet, useLocation, useNavigate, useNavigation, useRouteLoaderData } from 'react-router-dom';
import { AccountTaskDialog, type AccountTaskKind } from '../../components/AccountTaskDialog';
import { Avatar } from '../../components/Avatar';
import { Icon } from '../../components/Icon';
import { BigSpinner } from '../../components/Spinner';
import { accountSummary, type AccountSummary } from '../../lib/account';
import { runConsoleAutostart } from '../../lib/tunnels';
import { logout } from '../../lib/wiring';
import { ConsoleFrame, NavButton } from './ConsoleFrame';
import { ConsoleContext, useUpdate, type ConsoleContextValue } from './context';
import type { ConsoleRootData } from './loaders';
import { NAV_ITEMS, activeNavKey, type NavKey } from './nav';

export function useAccount(): AccountSummary {
  const data = useRouteLoaderData('console') as ConsoleRootData | undefined;
  return data?.account ?? accountSummary(null);
}

function NavItem({ item, active, dot }: { item: (typeof NAV_ITEMS)[number]; active: boolean; dot?: boolean }) {
  const navigate = useNavigate();
  const location = useLocation();
  return (
    <NavButton
      item={item}
      active={active}
      dot={dot}
      onClick={() => {
        if (location.pathname !== item.path) navigate(item.path);
      }}
    />
  );
}

function PlanLine({ account }: { account: AccountSummary }) {
  return (
    <span className="nv-plan-line">
      <img src={account.badge} width={15} height={15} alt={account.tier} />
      <span>{account.planLabel}</span>
    </span>
  );
}

function AccountMenu({
  account,
  onPick,
}: {
  account: AccountSummary;
  onPick: (what: 'details' | 'realname' | 'settings' | 'logout') => void;
}) {
  return (
    <div className="nv-account-menu">
      <div className="nv-account-menu-id">
        <Avatar src={account.avatar} size={38} />
        <div>
          <div className="nv-account-phone">{account.phone}</div>
          <PlanLine account={account} />
        </div>
      </div>
      <div className="nv-menu-sep" />
      <button type="button" role="menuitem" className="nv-menu-row" onClick={() => onPick('details')}>
        <Icon name="user" size={16} />
        账号详情
      </button>
      {account.verified ? (
        <div className="nv-menu-row is-static">
          <Icon name="shield" size={16} />
          实名认证
          <span className="nv-menu-tag">已认证</span>
        </div>
      ) : (
        <button type="button" role="menuitem" className="nv-menu-row" onClick={() => onPick('realname')}>
          <Icon name="shield" size={16} />
          实名认证
        </button>
      )}
      <button type="button" role="menuitem" className="nv-menu-row" onClick={() => onPick('settings')}>
        <Icon name="settings" size={16} />
        设置
      </button>
      <div className="nv-menu-sep" />
      <button type="button" role="menuitem" className="nv-menu-row is-danger" onClick={() => onPick('logout')}>
        <Icon name="power" size={16} />
        退出登录
      </button>
    </div>
  );
}

export function ConsoleLayout() {
  const location = useLocation();
  const navigate = useNavigate();
  const navigation = useNavigation();
  const account = useAccount();
  const update = useUpdate();
  const [menuOpen, setMenuOpen] = useState(false);
  const [confirmLogout, setConfirmLogout] = useState(false);
  const [loggingOut, setLoggingOut] = useState(false);
  const [task, setTask] = useState<AccountTaskKind | null>(null);
  const active: NavKey = activeNavKey(location.pathname);

  useEffect(() => {
    runConsoleAutostart();
  }, []);

  const go = useCallback(
    (path: string) => {
      if (location.pathname !== path) navigate(path);
    },
    [location.pathname, navigate],
  );

  const ctx: ConsoleContextValue = useMemo(() => ({ logout, openAccountTask: (k) => setTask(k) }), []);

  const pick = (what: 'details' | 'realname' | 'settings' | 'logout') => {
    setMenuOpen(false);
    if (what === 'details' || what === 'settings') go('/settings');
    else if (what === 'realname') setTask('realname');
    else setConfirmLogout(true);
  };

  const doLogout = async () => {
    setLoggingOut(true);
    const ok = await logout();
    setLoggingOut(false);
    if (ok) setConfirmLogout(false);
  };

  return (
    <ConsoleContext.Provider value={ctx}>
      <ConsoleFrame
        nav={NAV_ITEMS.filter((i) => !i.footer).map((i) => (
          <NavItem key={i.key} item={i} active={active === i.key} />
        ))}
        footer={
          <>
            {NAV_ITEMS.filter((i) => i.footer).map((i) => (
              <NavItem key={i.key} item={i} active={active === i.key} dot={update.hasUpdate} />
            ))}
            <Popover
              open={menuOpen}
              onOpenChange={setMenuOpen}
              trigger="click"
              placement="topLeft"
              arrow={false}
              content={<AccountMenu account={account} onPick={pick} />}
              overlayClassName="nv-account-popover"
            >
              <button type="button" className="nv-account-card" title="账号">
                <Avatar src={account.avatar} size={32} />
                <span className="nv-account-text">
                  <span className="nv-account-phone">{account.phone}</span>
                  <PlanLine account={account} />
                </span>
                <Icon name="chevD" size={16} className="nv-account-chev" />
              </button>
            </Popover>
          </>
        }
      >
        {navigation.state === 'loading' ? <BigSpinner /> : <Outlet />}
      </ConsoleFrame>
      <Modal
        open={confirmLogout}
        width={400}
        title="确认退出登录？"
        onCancel={() => setConfirmLogout(false)}
        footer={[
          <Button key="cancel" onClick={() => setConfirmLogout(false)}>
            取消
          </Button>,
          <Button key="ok" danger type="primary" loading={loggingOut} onClick={doLogout}>
            退出登录
          </Button>,
        ]}
      >
        退出后本机运行中的隧道将全部停止，需重新登录后再启动。
      </Modal>
      <AccountTaskDialog kind={task} onClose={() => setTask(null)} />
    </ConsoleContext.Provider>
  );
}
