import { Button, Drawer, Switch } from 'antd';
import { useEffect, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { Icon } from '../../components/Icon';
import { formatBytes } from '../../lib/format';
import { toast } from '../../lib/toast';
import { autostartList, clearLog, logSize, revealLog, setAutostart } from '../../lib/tunnels';

export interface SettingsDrawerProps {
  open: boolean;
  tunnelId: string;
  name: string;
  node: string;
  locked: boolean;
  /** Neither locked nor held by another device. */
  restartAllowed: boolean;
  onClose: () => void;
  onLogCleared: () => void;
  onRename: () => void;
  onMigrate: () => void;
  onRefresh: () => void;
  onRestart: () => void;
  onRepair: () => void;
  onDelete: () => void;
}

const stop = (fn: () => void) => (e: MouseEvent) => {
  e.stopPropagation();
  fn();
};

/**
 * One setting. A row whose control is plain text is a button as a whole; a row
 * with its own switch or button is clickable, and that control takes the keyboard.
 */
function Row({
  title,
  desc,
  control,
  onAct,
  whole,
  danger,
}: {
  title: string;
  desc: string;
  control: ReactNode;
  onAct?: () => void;
  whole?: boolean;
  danger?: boolean;
}) {
  const key = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onAct?.();
    }
  };
  const content = (
    <>
      <span className="nv-set-text">
        <span className={`nv-set-title${danger ? ' is-danger' : ''}`}>{title}</span>
        <span className="nv-set-desc">{desc}</span>
      </span>
      <span className="nv-set-control">{control}</span>
    </>
  );
  if (whole && onAct)
    return (
      <div className="nv-set-row is-action" role="button" tabIndex={0} onClick={onAct} onKeyDown={key}>
        {content}
      </div>
    );
  return (
    <div className={`nv-set-row${onAct ? ' is-action' : ''}`} onClick={onAct}>
      {content}
    </div>
  );
}

function Group({ caption, children }: { caption: string; children: ReactNode }) {
  return (
    <section className="nv-set-group" aria-label={caption}>
      <div className="nv-set-caption">{caption}</div>
      <div className="nv-set-card">{children}</div>
    </section>
  );
}

export function SettingsDrawer(p: SettingsDrawerProps) {
  const { open, tunnelId } = p;
  const [autostart, setAutostartState] = useState<boolean | undefined>(undefined);
  const [size, setSize] = useState<number | undefined>(undefined);

  // Asked anew at every opening.
  useEffect(() => {
    if (!open) return;
    let alive = true;
    setAutostartState(undefined);
    setSize(undefined);
    autostartList().then(
      (ids) => alive && setAutostartState((ids ?? []).map(String).includes(tunnelId)),
      () => {},
    );
    logSize(tunnelId).then(
      (n) => alive && setSize(typeof n === 'number' ? n : 0),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [open, tunnelId]);

  const switchAutostart = () => {
    if (autostart === undefined) return;
    const next = !autostart;
    setAutostartState(next);
    setAutostart(tunnelId, next).catch(() => {
      setAutostartState(!next);
      toast.error('设置开机自启失败');
    });
  };

  const reveal = () => {
    revealLog(tunnelId).catch(() => toast.error('打开日志目录失败'));
  };

  const clear = () => {
    clearLog(tunnelId).then(
      () => {
        setSize(0);
        p.onLogCleared();
        toast.success('已清理该隧道日志');
      },
      () => toast.error('清理日志失败'),
    );
  };

  const refresh = () => {
    p.onRefresh();
    toast.success('已刷新状态');
  };

  const restart = () => {
    p.onClose();
    p.onRestart();
  };

  const chevron = <Icon name="chevR" size={15} className="nv-set-chev" />;
  // A row that opens a dialog to change the value it shows.
  const opens = (value: string) => (
    <>
      <span className="nv-set-value">{value}</span>
      {chevron}
    </>
  );

  return (
    <Drawer
      open={open}
      placement="right"
      width={384}
      onClose={p.onClose}
      closable={false}
      rootClassName="nv-set-drawer"
      title={
        <div className="nv-set-head">
          <span className="nv-set-head-title">隧道设置</span>
          <span className="nv-set-head-name">{p.name}</span>
          <button type="button" className="nv-set-close" title="关闭" aria-label="关闭" onClick={p.onClose}>
            <Icon name="plus" size={18} style={{ transform: 'rotate(45deg)' }} />
          </button>
        </div>
      }
    >
      <Group caption="基本信息">
        <Row
          whole
          title="隧道名称"
          desc="仅修改显示名，不影响映射"
          control={opens(p.name)}
          onAct={p.onRename}
        />
        <Row
          title="重启隧道"
          desc={
            p.restartAllowed
              ? '重新加载最新配置，端口增删改后生效'
              : p.locked
                ? '隧道已封禁，无法操作'
                : '隧道正由其他设备连接，请在该设备重启'
          }
          control={
            p.restartAllowed ? (
              <Button size="small" onClick={stop(restart)}>
                重启
              </Button>
            ) : (
              <span className="nv-set-value">{p.locked ? '已封禁' : '其他设备连接'}</span>
            )
          }
          onAct={p.restartAllowed ? restart : undefined}
        />
      </Group>
      <Group caption="常规">
        <Row
          title="开机自启"
          desc="软件启动时自动连接该隧道"
          control={
            <Switch
              size="small"
              checked={autostart === true}
              loading={autostart === undefined}
              aria-label="开机自启"
              onClick={(_c, e) => {
                e.stopPropagation();
                switchAutostart();
              }}
            />
          }
          onAct={switchAutostart}
        />
        <Row title="断线自动重连" desc="节点抖动后自动恢复转发" control={<Switch size="small" checked disabled aria-label="断线自动重连" />} />
      </Group>
      <Group caption="节点与操作">
        <Row
          whole
          title="接入节点"
          desc="该隧道当前出口节点"
          control={opens(p.node)}
          onAct={p.onMigrate}
        />
        <Row
          title="状态刷新"
          desc="重新拉取隧道与映射状态"
          control={
            <Button size="small" onClick={stop(refresh)}>
              刷新
            </Button>
          }
          onAct={refresh}
        />
        <Row
          title="修复隧道"
          desc="同步后端状态，异常关机后用"
          control={
            <Button size="small" onClick={stop(() => (p.onClose(), p.onRepair()))}>
              修复
            </Button>
          }
          onAct={() => {
            p.onClose();
            p.onRepair();
          }}
        />
      </Group>
      <Group caption="日志">
        <Row
          title="日志目录"
          desc="本机留存的运行日志（含历史，跨重启）"
          control={
            <Button size="small" title="在访达中定位本隧道日志" onClick={stop(reveal)}>
              打开目录
            </Button>
          }
          onAct={reveal}
        />
        <Row title="自动清理" desc="单文件超 1MB 滚动备份，每隧道封顶约 2MB" control={<Switch size="small" checked disabled aria-label="自动清理" />} />
        <Row
          title="当前占用"
          desc="本隧道运行日志"
          control={
            <>
              <span className="nv-set-value nv-mono">{size === undefined ? '…' : formatBytes(size)}</span>
              <Button size="small" danger title="清理本隧道日志" onClick={stop(clear)}>
                立即清理
              </Button>
            </>
          }
          onAct={clear}
        />
      </Group>
      <Group caption="危险操作">
        <Row
          whole
          danger
          title="删除隧道"
          desc="移除该隧道及其全部端口映射"
          control={chevron}
          onAct={() => {
            p.onClose();
            p.onDelete();
          }}
        />
      </Group>
      <div className="nv-set-foot">隧道级设置仅作用于 {p.name}，不影响其它隧道</div>
    </Drawer>
  );
}
