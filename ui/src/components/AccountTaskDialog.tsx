import { Button, Modal } from 'antd';
import { useEffect, useRef, useState } from 'react';
import { openDashboard, openFailedText } from '../lib/dashboard';
import { DASH_PATH_PLAN, DASH_PATH_VERIFY } from '../lib/profile';
import { toast } from '../lib/toast';
import { revalidateRoutes } from '../lib/wiring';
import { Icon } from './Icon';

export type AccountTaskKind = 'renew' | 'order' | 'traffic' | 'realname';

export const ACCOUNT_TASKS: Record<AccountTaskKind, { path: string; title: string; item: string }> = {
  renew: { path: DASH_PATH_PLAN, title: '续费订阅', item: '订阅状态' },
  order: { path: DASH_PATH_PLAN, title: '订阅套餐', item: '订阅状态' },
  traffic: { path: DASH_PATH_PLAN, title: '购买流量包', item: '流量额度' },
  realname: { path: DASH_PATH_VERIFY, title: '实名认证', item: '实名状态' },
};

function BrowserPicture() {
  return (
    <svg width="120" height="78" viewBox="0 0 120 78" aria-hidden="true" className="nv-task-picture">
      <rect x="6" y="4" width="108" height="70" rx="9" fill="var(--nv-card)" stroke="var(--nv-line-2)" strokeWidth="1.5" />
      <path d="M6 13a9 9 0 0 1 9-9h90a9 9 0 0 1 9 9v7H6z" fill="var(--nv-blue-50)" />
      <circle cx="17" cy="12" r="2.4" fill="var(--nv-red)" opacity=".7" />
      <circle cx="25" cy="12" r="2.4" fill="var(--nv-amber)" opacity=".7" />
      <circle cx="33" cy="12" r="2.4" fill="var(--nv-green)" opacity=".7" />
      <rect x="44" y="8.5" width="58" height="7" rx="3.5" fill="var(--nv-card)" />
      <rect x="18" y="30" width="48" height="6" rx="3" fill="var(--nv-blue)" opacity=".85" />
      <rect x="18" y="42" width="84" height="5" rx="2.5" fill="var(--nv-line-2)" />
      <rect x="18" y="52" width="64" height="5" rx="2.5" fill="var(--nv-line-2)" />
      <circle cx="96" cy="33" r="9" fill="var(--nv-blue)" />
      <path d="m92 33 3 3 5-6" fill="none" stroke="#fff" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export function AccountTaskDialog({ kind, onClose }: { kind: AccountTaskKind | null; onClose: () => void }) {
  const [opened, setOpened] = useState(false);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [shown, setShown] = useState<AccountTaskKind | null>(kind);

  useEffect(() => {
    if (kind) {
      setShown(kind);
      setOpened(false);
    }
  }, [kind]);

  const task = shown ? ACCOUNT_TASKS[shown] : null;

  const openBrowser = async () => {
    if (!task) return;
    try {
      await openDashboard(task.path);
      toast.success('已打开浏览器');
      setOpened(true);
    } catch {
      toast.error(openFailedText());
    }
  };

  const refresh = async () => {
    if (!task || busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      const ok = await revalidateRoutes();
      if (!ok) throw new Error('refresh failed');
      toast.success(`已刷新${task.item}`);
      onClose();
    } catch {
      toast.error('刷新失败，请稍后重试');
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  return (
    <Modal
      open={!!kind}
      onCancel={onClose}
      footer={null}
      width={400}
      centered
      rootClassName="nv-blur-mask"
      title={null}
    >
      {task ? (
        <div className="nv-task">
          <BrowserPicture />
          <div className="nv-task-title">{task.title}</div>
          <div className="nv-task-steps">
            <span className="nv-task-step">
              <i>1</i>在浏览器办理
            </span>
            <Icon name="arrowRight" size={14} />
            <span className="nv-task-step">
              <i>2</i>切回此处刷新
            </span>
          </div>
          <div className="nv-task-actions">
            <Button block size="large" type={opened ? 'default' : 'primary'} disabled={busy} onClick={openBrowser}>
              {opened ? '重新打开浏览器' : '前往浏览器办理'}
            </Button>
            <Button block size="large" type={opened ? 'primary' : 'default'} loading={busy} onClick={refresh}>
              我已完成，刷新
            </Button>
          </div>
        </div>
      ) : null}
    </Modal>
  );
}
