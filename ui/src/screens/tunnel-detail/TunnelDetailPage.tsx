import { Button, Tooltip } from 'antd';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useLoaderData, useNavigate, useRevalidator } from 'react-router-dom';
import { Icon } from '../../components/Icon';
import { PageHeader } from '../../components/PageHeader';
import { PortDialog, type EditablePort } from '../../components/ports';
import { copyText } from '../../lib/bridge';
import { unansweredCount, useLocalServices } from '../../lib/localService';
import { singlePress } from '../../lib/clicks';
import { STATUS_COLOR_VAR, tunnelDisplayStatus } from '../../lib/tunnelStatus';
import { stopTunnel, tunnelOnline, useAgentAvailable, useLiveTunnelStatus } from '../../lib/tunnels';
import type { PortView, TunnelView } from '../../lib/views';
import { repairTunnel, sendStart, sendStop } from './actions';
import { BackCrumb } from './BackCrumb';
import { BanPanel } from './BanPanel';
import { ChainCard } from './ChainCard';
import { headerAction, headerPortsText, headerStateLabel, livePorts } from './detailModel';
import type { TunnelDetailData } from './loader';
import { LogPanel } from './LogPanel';
import { PortCard } from './PortCard';
import { SettingsDrawer } from './SettingsDrawer';
import { TrafficCard } from './TrafficCard';
import { AgentFaultDialog, ConfirmDialog, DeleteDialog, MigrateDialog, RenameDialog } from './TunnelDialogs';
import { useProxyStates } from './useProxyStates';
import './tunnel-detail.css';

const RELOAD_AFTER_PHASE_MS = 1500;

function MissingTunnel() {
  return (
    <div className="nv-page">
      <PageHeader crumb={<BackCrumb />} title="隧道详情" />
      <div className="nv-page-body nv-td-missing">隧道不存在或已被删除。</div>
    </div>
  );
}

type PortDialogState = { mode: 'add' } | { mode: 'edit'; port: EditablePort } | null;

function toEditable(p: PortView): EditablePort {
  const remote = Number(p.remotePort);
  return {
    id: p.id ?? '',
    protocol: p.proto,
    local_ip: p.localIp,
    local_port: p.localPort ?? '',
    remote_port: Number.isFinite(remote) && remote !== 0 ? p.remotePort : undefined,
    remark: p.name,
    domain: p.domain || undefined,
  };
}

export function TunnelDetailPage() {
  const data = useLoaderData() as TunnelDetailData;
  if (!data?.tunnel) return <MissingTunnel />;
  return <TunnelDetail key={data.id} data={data} tunnel={data.tunnel} />;
}

function TunnelDetail({ data, tunnel }: { data: TunnelDetailData; tunnel: TunnelView }) {
  const navigate = useNavigate();
  const revalidator = useRevalidator();
  const live = useLiveTunnelStatus();
  const id = tunnel.id;
  const phase: string | null = live.map[id] ?? data.localSeed;
  const errored = phase === 'errored';
  const available = useAgentAvailable(errored);
  const coreFault = errored && (available === false || live.launchFaults[id] === true);
  const online = tunnelOnline(tunnel, phase);

  // Held by another device: decided on the seed, again when the live map is seeded
  // or the service's flag changes, not on every status event.
  const [otherDevice, setOtherDevice] = useState(
    () => tunnel.online && data.localSeed !== 'running' && data.localSeed !== 'starting',
  );
  const liveEntry = live.map[id];
  const liveEntryRef = useRef(liveEntry);
  liveEntryRef.current = liveEntry;
  useEffect(() => {
    if (!live.seeded) return;
    const entry = liveEntryRef.current;
    setOtherDevice(tunnel.online && entry !== 'running' && entry !== 'starting');
  }, [live.seeded, tunnel.online, id]);

  const display = tunnelDisplayStatus(tunnel.locked, otherDevice, phase);

  const proxies = useProxyStates(id, phase);
  const ports = useMemo(() => livePorts(tunnel.maps, online, proxies), [tunnel.maps, online, proxies]);
  const local = useLocalServices(phase === 'running' && !tunnel.locked ? [id] : [])[id];

  // Reload 1.5 s after the phase moves from one known value to another.
  const lastPhase = useRef<string | null>(phase);
  useEffect(() => {
    const before = lastPhase.current;
    lastPhase.current = phase;
    if (before === null || phase === null || before === phase) return;
    const timer = setTimeout(() => revalidator.revalidate(), RELOAD_AFTER_PHASE_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [phase]);

  // The agent-fault dialog opens once per rise of the fault.
  const [faultOpen, setFaultOpen] = useState(false);
  const wasFault = useRef(false);
  useEffect(() => {
    if (coreFault && !wasFault.current) setFaultOpen(true);
    wasFault.current = coreFault;
  }, [coreFault]);

  // A tunnel the service banned is stopped here as soon as the page sees it.
  useEffect(() => {
    if (tunnel.locked && (phase === 'running' || phase === 'starting' || phase === 'errored')) stopTunnel(id).catch(() => {});
  }, [tunnel.locked, phase, id]);

  // Busy from the press until the core answers (after the download, when "starting" has come),
  // so a second press in between sends nothing.
  const [sending, setSending] = useState(false);
  const sendingRef = useRef(false);
  const start = async (restart = false) => {
    if (sendingRef.current) return;
    sendingRef.current = true;
    setSending(true);
    try {
      if ((await sendStart(id, restart)) === 'fault') setFaultOpen(true);
    } finally {
      sendingRef.current = false;
      setSending(false);
    }
  };

  // Dialogs and drawer.
  const [drawer, setDrawer] = useState(false);
  const [portDialog, setPortDialog] = useState<PortDialogState>(null);
  const [renameOpen, setRenameOpen] = useState(false);
  const [migrateOpen, setMigrateOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [restartOpen, setRestartOpen] = useState(false);
  const [repairOpen, setRepairOpen] = useState(false);
  const [clearCounter, setClearCounter] = useState(0);
  const reload = () => revalidator.revalidate();
  const workArea = useRef<HTMLDivElement>(null);

  const action = headerAction(tunnel.locked, coreFault, phase, display.status);
  const stateColor = coreFault ? STATUS_COLOR_VAR.red : STATUS_COLOR_VAR[display.color];
  const restartAllowed = !tunnel.locked && display.status !== 'otherDevice';

  const copyId = () => {
    copyText(id).catch(() => {});
  };

  const actionButton =
    action.kind === 'stop' ? (
      <Button className="nv-td-stop" icon={<Icon name="stopsq" size={13} />} onClick={singlePress(() => void sendStop(id))}>
        {action.label}
      </Button>
    ) : action.kind === 'otherDevice' ? (
      <Tooltip title={action.tooltip}>
        <span className="nv-td-dimmed" tabIndex={0}>
          <Button disabled>{action.label}</Button>
        </span>
      </Tooltip>
    ) : action.kind === 'start' ? (
      <Button type="primary" icon={<Icon name="play" size={13} />} loading={sending} onClick={singlePress(() => void start())}>
        {action.label}
      </Button>
    ) : null;

  return (
    <div className="nv-page nv-td">
      <PageHeader
        crumb={
          <BackCrumb>
            <span className="nv-td-crumb-sep">/</span>
            <span className="nv-td-crumb-name">{tunnel.name}</span>
          </BackCrumb>
        }
        lead={
          <span
            className={`nv-td-status-dot${display.pulse && !coreFault ? ' is-pulse' : ''}`}
            style={{ background: stateColor, color: stateColor }}
            aria-hidden="true"
          />
        }
        title={
          <span className="nv-td-title">
            <span className="nv-td-title-name">{tunnel.name}</span>
            <span className="nv-td-title-id">
              ID{'\u00a0'}
              <span className="nv-mono">{id}</span>
            </span>
            <button type="button" className="nv-td-icon-btn" title="复制隧道ID" aria-label="复制隧道ID" onClick={copyId}>
              <Icon name="copy" size={14} />
            </button>
          </span>
        }
        subtitle={
          <span>
            <span className="nv-td-state" style={{ color: stateColor }}>{headerStateLabel(coreFault, display.label)}</span>
            <span className="nv-td-subtitle-rest">{headerPortsText(online, tunnel.locked, ports, unansweredCount(ports, local))}</span>
          </span>
        }
        extra={
          <>
            {actionButton}
            <Button icon={<Icon name="settings" size={16} />} title="隧道设置" aria-label="隧道设置" onClick={() => setDrawer(true)} />
          </>
        }
      />
      <div className="nv-page-body nv-td-body" ref={workArea}>
        {tunnel.locked ? (
          <BanPanel reason={tunnel.bannedReason} />
        ) : (
          <>
            <ChainCard
              tunnel={tunnel}
              localOs={data.localOs}
              status={display.status}
              coreFault={coreFault}
              online={online}
              phase={phase}
              startedSeed={data.startedSeed}
              conns={data.conns.latest}
            />
            <div className="nv-td-workbench">
              <PortCard ports={ports} local={local} onAdd={() => setPortDialog({ mode: 'add' })} onEdit={(p) => setPortDialog({ mode: 'edit', port: toEditable(p) })} />
              <div className="nv-td-side">
                <TrafficCard traffic={data.traffic} />
                <LogPanel tunnelId={id} clearCounter={clearCounter} workArea={workArea} />
              </div>
            </div>
          </>
        )}
      </div>

      <SettingsDrawer
        open={drawer}
        tunnelId={id}
        name={tunnel.name}
        node={tunnel.node}
        locked={tunnel.locked}
        restartAllowed={restartAllowed}
        onClose={() => setDrawer(false)}
        onLogCleared={() => setClearCounter((c) => c + 1)}
        onRename={() => setRenameOpen(true)}
        onMigrate={() => setMigrateOpen(true)}
        onRefresh={reload}
        onRestart={() => setRestartOpen(true)}
        onRepair={() => setRepairOpen(true)}
        onDelete={() => setDeleteOpen(true)}
      />
      <PortDialog
        open={portDialog !== null}
        tunnelId={id}
        port={portDialog?.mode === 'edit' ? portDialog.port : null}
        onDone={reload}
        onClose={() => setPortDialog(null)}
      />
      <RenameDialog open={renameOpen} tunnelId={id} name={tunnel.name} onDone={reload} onClose={() => setRenameOpen(false)} />
      <MigrateDialog open={migrateOpen} tunnelId={id} currentNode={tunnel.node} onDone={reload} onClose={() => setMigrateOpen(false)} />
      <DeleteDialog
        open={deleteOpen}
        tunnelId={id}
        name={tunnel.name}
        portCount={tunnel.maps.length}
        onDeleted={() => navigate('/tunnels')}
        onClose={() => setDeleteOpen(false)}
      />
      <ConfirmDialog
        open={restartOpen}
        title="重启隧道"
        body="重启会重新加载最新配置（端口增删改后生效）；若隧道正在运行，期间现有连接将中断。"
        okText="重启"
        closeFirst
        onOk={() => start(true)}
        onClose={() => setRestartOpen(false)}
      />
      <ConfirmDialog
        open={repairOpen}
        title="修复隧道"
        body="修复可同步隧道最新状态，多用于异常关机导致状态显示不正确。"
        okText="修复"
        onOk={async () => {
          if (await repairTunnel(id)) reload();
        }}
        onClose={() => setRepairOpen(false)}
      />
      <AgentFaultDialog open={faultOpen} onRetry={() => void start()} onClose={() => setFaultOpen(false)} />
    </div>
  );
}
