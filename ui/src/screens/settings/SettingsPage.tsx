import { Button, Modal, Select, Switch } from 'antd';
import { useMemo, useRef, useState } from 'react';
import { Avatar } from '../../components/Avatar';
import { Icon } from '../../components/Icon';
import { PageHeader } from '../../components/PageHeader';
import { inDesktopShell, invoke, listen, pickSavePath } from '../../lib/bridge';
import { openConsoleInBrowser } from '../../lib/dashboard';
import { platformDisplayName } from '../../lib/format';
import { DASH_PATH_PLAN } from '../../lib/profile';
import { useTheme, type ThemeMode } from '../../lib/theme';
import { toast } from '../../lib/toast';
import { revalidateRoutes } from '../../lib/wiring';
import { useAccount } from '../console/ConsoleLayout';
import { useConsole, useUpdate } from '../console/context';
import { createOptimistic } from './optimistic';
import { ButtonRow, LogRow, Row, Section, TaskRow } from './Rows';
import { usePageValues } from './usePageValues';
import {
  CLOSE_ACTION_LABELS,
  THEME_LABELS,
  agentRow,
  bundleDone,
  bundleError,
  bundleFileName,
  bundleRow,
  footerText,
  parseBundleProgress,
  parseLogUsage,
  versionValue,
  type BundleState,
  type CloseAction,
} from './view';
import './settings.css';

type ClearKind = 'tunnels' | 'app';

const CLEAR_DIALOGS: Record<ClearKind, { title: string; text: string; command: string; done: string }> = {
  tunnels: {
    title: '清空隧道运行日志',
    text: '将删除全部隧道的运行日志（不影响隧道与配置）。确定继续？',
    command: 'clear_logs',
    done: '已清空隧道日志',
  },
  app: {
    title: '清空应用诊断日志',
    text: '将清空 Norvane 自身的运行诊断日志（不影响隧道与配置）。确定继续？',
    command: 'clear_app_logs',
    done: '已清空应用诊断日志',
  },
};

export function SettingsPage() {
  const account = useAccount();
  const { logout, openAccountTask } = useConsole();
  const update = useUpdate();
  const { mode, setTheme } = useTheme();
  const [values, patch] = usePageValues();
  const [refreshing, setRefreshing] = useState(false);
  const [checking, setChecking] = useState(false);
  const [clearing, setClearing] = useState<ClearKind | null>(null);
  const [clearBusy, setClearBusy] = useState(false);
  const [bundle, setBundle] = useState<BundleState>({ kind: 'idle' });
  const busy = useRef({ refresh: false, check: false, clear: false, bundle: false });

  const changeAutostart = useMemo(() => createOptimistic<boolean>((v) => patch({ autostart: v })), [patch]);
  const changeCloseAction = useMemo(() => createOptimistic<CloseAction>((v) => patch({ closeAction: v })), [patch]);

  const platformName = platformDisplayName(values.platform);
  const agent = agentRow(values.agent, values.platform);

  const toggleAutostart = (on: boolean) => {
    void changeAutostart(
      !on,
      on,
      (v) => (inDesktopShell ? invoke('app_autostart_set', { on: v }) : Promise.resolve()),
      () => toast.error('设置开机自启失败'),
    );
  };

  const pickCloseAction = (next: CloseAction) => {
    const prev = values.closeAction;
    if (!prev || prev === next) return;
    void changeCloseAction(
      prev,
      next,
      (v) => (inDesktopShell ? invoke('app_prefs_set', { closeAction: v }) : Promise.resolve()),
      () => toast.error('设置失败'),
    );
  };

  const refreshAccount = async () => {
    if (busy.current.refresh) return;
    busy.current.refresh = true;
    setRefreshing(true);
    try {
      if (!(await revalidateRoutes())) throw new Error('refresh failed');
      toast.success('账号状态已刷新');
    } catch {
      toast.error('刷新失败，请稍后重试');
    } finally {
      busy.current.refresh = false;
      setRefreshing(false);
    }
  };

  const openFolder = (command: string) => {
    if (!inDesktopShell) return;
    invoke(command).catch(() => toast.error('打开日志目录失败'));
  };

  const exportBundle = async () => {
    if (!inDesktopShell || busy.current.bundle) return;
    busy.current.bundle = true;
    let unlisten = () => {};
    try {
      const path = await pickSavePath({
        title: '导出诊断包',
        defaultPath: bundleFileName(new Date()),
        filters: [{ name: 'ZIP 压缩包', extensions: ['zip'] }],
      });
      if (!path) return;
      setBundle({ kind: 'writing', stage: '正在准备', percent: 0 });
      unlisten = await listen('diagnostics://progress', (payload) => {
        const step = parseBundleProgress(payload);
        if (step) setBundle((now) => (now.kind === 'writing' ? { kind: 'writing', ...step } : now));
      });
      setBundle(bundleDone(await invoke('diagnostics_export', { path }), path));
      toast.success('诊断包已导出');
    } catch (error) {
      const failed = bundleError(error);
      setBundle(failed);
      if (failed.kind === 'failed') toast.error(failed.error);
    } finally {
      unlisten();
      busy.current.bundle = false;
    }
  };

  const confirmClear = async () => {
    if (!clearing || busy.current.clear) return;
    const dialog = CLEAR_DIALOGS[clearing];
    busy.current.clear = true;
    setClearBusy(true);
    try {
      if (inDesktopShell) {
        await invoke(dialog.command);
        patch({ usage: parseLogUsage(await invoke('log_usage')) });
      }
      toast.success(dialog.done);
    } catch {
      toast.error('清空失败');
    } finally {
      busy.current.clear = false;
      setClearBusy(false);
      setClearing(null);
    }
  };

  const checkForUpdate = async () => {
    if (update.hasUpdate) {
      update.openModal();
      return;
    }
    if (busy.current.check) return;
    busy.current.check = true;
    setChecking(true);
    try {
      const result = await update.checkNow();
      if (result === 'found') update.openModal();
      else if (result === 'latest') toast.success('已是最新版本');
      else toast.error('检查更新失败，请稍后重试');
    } finally {
      busy.current.check = false;
      setChecking(false);
    }
  };

  const dialog = clearing ? CLEAR_DIALOGS[clearing] : null;

  return (
    <div className="nv-page nv-settings">
      <PageHeader title="设置" />
      <div className="nv-page-body nv-set-body">
        <button
          type="button"
          className="nv-set-account"
          onClick={() => void openConsoleInBrowser(DASH_PATH_PLAN, '已在浏览器打开订阅管理')}
        >
          <Avatar src={account.avatar} size={52} ring />
          <span className="nv-set-account-text">
            <span className="nv-set-account-phone">{account.phone}</span>
            <span className="nv-set-account-plan">
              <img src={account.badge} width={16} height={16} alt={account.tier} />
              <span>
                {account.planLabel}
                {account.expiryText ? ` · 订阅至 ${account.expiryText}` : ''}
              </span>
            </span>
          </span>
          <span className="nv-set-account-go">
            订阅管理
            <Icon name="chevR" size={16} />
          </span>
        </button>

        <Section title="账号与安全">
          {account.verified ? (
            <Row icon="shield" title="实名认证" description="已完成实名认证，可正常创建与使用隧道">
              <span className="nv-set-verified">
                <Icon name="check" size={14} />
                已认证
              </span>
            </Row>
          ) : (
            <ButtonRow
              icon="shield"
              title="实名认证"
              description="依据监管要求，使用穿透服务需完成实名（在控制台办理）"
              chevron
              onClick={() => openAccountTask('realname')}
            />
          )}
          <Row icon="refresh" title="刷新状态" description="网页端购买 / 续费后未同步时，点此刷新订阅与账号信息">
            <Button size="small" loading={refreshing} onClick={() => void refreshAccount()}>
              刷新
            </Button>
          </Row>
          <Row icon="user" title="绑定手机">
            <span className="nv-set-value nv-mono">{account.phone === '未登录' ? '—' : account.phone}</span>
          </Row>
        </Section>

        <Section title="通用">
          <Row icon="monitor" title="外观" description="浅色 / 深色，或跟随系统自动切换">
            <Select<ThemeMode>
              aria-label="外观"
              className="nv-set-select"
              value={mode}
              onChange={setTheme}
              popupMatchSelectWidth={false}
              options={(Object.keys(THEME_LABELS) as ThemeMode[]).map((m) => ({ value: m, label: THEME_LABELS[m] }))}
            />
          </Row>
          <Row icon="power" title="开机自启动" description="登录系统后自动启动 Norvane，在后台保持隧道连接">
            <Switch
              aria-label="开机自启动"
              checked={values.autostart === true}
              disabled={values.autostart === null}
              onChange={toggleAutostart}
            />
          </Row>
          <Row icon="layers" title="点击关闭按钮时">
            <Select<CloseAction>
              aria-label="点击关闭按钮时"
              className="nv-set-select"
              value={values.closeAction ?? undefined}
              placeholder="…"
              disabled={values.closeAction === null}
              onChange={pickCloseAction}
              popupMatchSelectWidth={false}
              options={(Object.keys(CLOSE_ACTION_LABELS) as CloseAction[]).map((a) => ({
                value: a,
                label: CLOSE_ACTION_LABELS[a],
              }))}
            />
          </Row>
        </Section>

        <Section title="日志与诊断">
          <LogRow
            title="隧道运行日志"
            description="全部隧道的连接与穿透日志（各隧道详情里也能单独清理）"
            bytes={values.usage ? values.usage.tunnels : null}
            tooltip="清空全部隧道运行日志"
            onBurst={() => openFolder('open_tunnels_log_dir')}
            onClear={() => setClearing('tunnels')}
          />
          <LogRow
            title="应用诊断日志"
            description="Norvane 自身运行记录，用于排查启动 / 登录 / 配置问题"
            bytes={values.usage ? values.usage.app : null}
            tooltip="清空应用诊断日志"
            onBurst={() => openFolder('open_log_dir')}
            onClear={() => setClearing('app')}
          />
          <TaskRow icon="activity" title="导出诊断包" {...bundleRow(bundle)} onStart={() => void exportBundle()} />
        </Section>

        <Section title="关于">
          <Row icon="info" title="当前版本" description={`Norvane for ${platformName}`}>
            <span className="nv-set-value nv-mono">{versionValue(values.version)}</span>
          </Row>
          <Row icon="plug" title="核心组件" description={agent.description}>
            <span className={`nv-set-value nv-mono${agent.bad ? ' is-bad' : ''}`}>
              {agent.value}
            </span>
          </Row>
          <Row
            icon="download"
            title={
              <>
                检查更新
                {update.hasUpdate ? (
                  <span className="nv-set-update-dot">
                    <i aria-hidden="true" />
                    有可用更新
                  </span>
                ) : null}
              </>
            }
            description="检查并安装 Norvane 的新版本"
          >
            <Button size="small" loading={checking} onClick={() => void checkForUpdate()}>
              检查
            </Button>
          </Row>
        </Section>

        <div className="nv-set-card">
          <ButtonRow icon="power" title="退出登录" danger onClick={() => void logout()} />
        </div>

        <footer className="nv-set-footer">{footerText(values.platform, values.version)}</footer>
      </div>

      <Modal
        open={!!dialog}
        width={400}
        centered
        title={dialog?.title}
        closable={!clearBusy}
        maskClosable={!clearBusy}
        keyboard={!clearBusy}
        onCancel={() => setClearing(null)}
        footer={[
          <Button key="cancel" disabled={clearBusy} onClick={() => setClearing(null)}>
            取消
          </Button>,
          <Button key="ok" danger type="primary" loading={clearBusy} onClick={() => void confirmClear()}>
            清空
          </Button>,
        ]}
      >
        {dialog?.text}
      </Modal>
    </div>
  );
}
