import { Button, Tooltip } from 'antd';
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useLoaderData, useNavigate, useRevalidator } from 'react-router-dom';
import { Icon } from '../../components/Icon';
import { PageHeader } from '../../components/PageHeader';
import { SearchInput } from '../../components/SearchInput';
import { singlePress } from '../../lib/clicks';
import { PortDialog, type EditablePort } from '../../components/ports';
import { copyText, inDesktopShell, openUrl } from '../../lib/bridge';
import { formatBytes, formatBytesParts } from '../../lib/format';
import { toast } from '../../lib/toast';
import { STATUS_COLOR_VAR, tunnelDisplayStatus } from '../../lib/tunnelStatus';
import {
  agentStartedAt,
  nodePing,
  onProxiesEvent,
  proxyStates,
  stopTunnel,
  tunnelOnline,
  useAgentAvailable,
  useLiveTunnelStatus,
} from '../../lib/tunnels';
import type { PortView, TunnelView } from '../../lib/views';
import { repairTunnel, sendStart, sendStop } from './actions';
import {
  chainTones,
  clockText,
  compactCount,
  filterPorts,
  headerAction,
  headerPortsText,
  headerStateLabel,
  latencyText,
  livePorts,
  probeLatency,
  proxyStatesFor,
  publicAddressAction,
  type ChainCell,
  type Tone,
} from './detailModel';
import type { TunnelDetailData } from './loader';
import { LogPanel } from './LogPanel';
import { SettingsDrawer } from './SettingsDrawer';
import { AgentFaultDialog, ConfirmDialog, DeleteDialog, MigrateDialog, RenameDialog } from './TunnelDialogs';
import './tunnel-detail.css';

const RELOAD_AFTER_PHASE_MS = 1500;

const reducedMotion = () =>
  typeof window !== 'undefined' && !!window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;

function BackCrumb({ children }: { children?: ReactNode }) {
  const navigate = useNavigate();
  return (
    <nav className="nv-td-crumb" aria-label="位置">
      <button type="button" className="nv-td-back" onClick={() => navigate('/tunnels')}>
        <Icon name="chevR" size={14} style={{ transform: 'rotate(180deg)' }} />
        隧道
      </button>
      {children}
    </nav>
  );
}

function MissingTunnel() {
  return (
    <div className="nv-page">
      <PageHeader crumb={<BackCrumb />} title="隧道详情" />
      <div className="nv-page-body nv-td-missing">隧道不存在或已被删除。</div>
    </div>
  );
}

/** A figure whose changed value slides in. */
function Slide({ value, className }: { value: string; className?: string }) {
  return (
    <span className={`nv-td-slide${className ? ` ${className}` : ''}`} key={value}>
      {value}
    </span>
  );
}

/** Clock digits: each changed character rolls in. */
function RollingText({ text }: { text: string }) {
  return (
    <span className="nv-td-roll" aria-label={text} role="text">
      {[...text].map((ch, i) => (
        <span key={`${i}-${ch}`} className={/\d/.test(ch) ? 'nv-td-digit' : undefined} aria-hidden="true">
          {ch}
        </span>
      ))}
    </span>
  );
}

/** A number that counts to its new value with the same decimals. */
function useAnimatedNumber(target: number, decimals: number): string {
  const [shown, setShown] = useState(target);
  const from = useRef(target);
  useEffect(() => {
    if (reducedMotion() || from.current === target) {
      from.current = target;
      setShown(target);
      return;
    }
    const start = performance.now();
    const a = from.current;
    let frame = requestAnimationFrame(function step(now) {
      const k = Math.min(1, (now - start) / 600);
      const eased = 1 - (1 - k) ** 3;
      const v = a + (target - a) * eased;
      from.current = v;
      setShown(v);
      if (k < 1) frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [target]);
  return shown.toFixed(decimals);
}

// ---- chain card ------------------------------------------------------------

const TONE_BADGE: Record<Tone, ReactNode> = {
  on: <Icon name="check" size={11} stroke={2.4} />,
  connecting: <Icon name="spinner" size={11} stroke={2.4} />,
  fault: <span className="nv-td-bang">!</span>,
  off: <Icon name="plus" size={11} stroke={2.4} style={{ transform: 'rotate(45deg)' }} />,
};

function ChainHead({ prefix, cell }: { prefix: string; cell: ChainCell }) {
  return (
    <div className="nv-td-cell-head">
      <span className={`nv-td-tone-dot is-${cell.tone}`} />
      {prefix}
      <span className={`nv-td-tone-text is-${cell.tone}`}>{cell.label}</span>
    </div>
  );
}

function Link({ tone }: { tone: Tone }) {
  return (
    <div className={`nv-td-link is-${tone}`} aria-hidden="true">
      <span className="nv-td-link-line" />
      <span className="nv-td-link-badge">{TONE_BADGE[tone]}</span>
    </div>
  );
}

function useLatency(online: boolean, host: string) {
  const [value, setValue] = useState<number | null | undefined>(undefined);
  const [probing, setProbing] = useState(false);
  const [round, setRound] = useState(0);
  useEffect(() => {
    setValue(undefined);
    if (!inDesktopShell || !online || !host) {
      setProbing(false);
      return;
    }
    setProbing(true);
    const cancel = probeLatency(
      () => nodePing(host),
      (ms) => {
        setValue(ms);
        setProbing(false);
      },
    );
    return () => {
      cancel();
      setProbing(false);
    };
  }, [online, host, round]);
  const again = useCallback(() => {
    if (!probing) setRound((r) => r + 1);
  }, [probing]);
  return { value, probing, again };
}

function useRunningClock(tunnelId: string, phase: string | null, startedSeed: number | null, online: boolean) {
  const [startedAt, setStartedAt] = useState<number | null>(startedSeed);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    if (phase !== 'running') {
      setStartedAt(null);
      return;
    }
    let alive = true;
    agentStartedAt(tunnelId).then(
      (t) => alive && setStartedAt(typeof t === 'number' ? t : null),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [phase, tunnelId]);

  useEffect(() => {
    if (startedAt === null) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    const onVisible = () => {
      if (document.visibilityState === 'visible') setNow(Date.now());
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [startedAt]);

  return clockText(online, startedAt, now);
}

function ChainCard({
  tunnel,
  localOs,
  status,
  coreFault,
  online,
  phase,
  startedSeed,
  conns,
}: {
  tunnel: TunnelView;
  localOs: string;
  status: ReturnType<typeof tunnelDisplayStatus>['status'];
  coreFault: boolean;
  online: boolean;
  phase: string | null;
  startedSeed: number | null;
  conns: number;
}) {
  const tones = chainTones(status, coreFault);
  const latency = useLatency(online, tunnel.ip);
  const clock = useRunningClock(tunnel.id, phase, startedSeed, online);
  const count = compactCount(online ? conns : 0);

  const copyAddress = () => {
    copyText(tunnel.ip).then(
      () => toast.success('已复制公网地址'),
      () => {},
    );
  };
  const onAddressKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      copyAddress();
    }
  };

  return (
    <section className="nv-td-card nv-td-chain" aria-label="连接链路">
      <div className="nv-td-cells">
        <div className="nv-td-cell">
          <ChainHead prefix="本机 · " cell={tones.local} />
          <div className="nv-td-cell-body">
            <Icon name="monitor" size={18} />
            {localOs}
          </div>
        </div>
        <Link tone={tones.link1} />
        <div className="nv-td-cell">
          <ChainHead prefix="节点 · " cell={tones.node} />
          <div className="nv-td-cell-body">
            <Icon name="server" size={18} />
            {tunnel.node}
          </div>
        </div>
        <Link tone={tones.link2} />
        <div className="nv-td-cell">
          <ChainHead prefix="公网 · " cell={tones.pub} />
          <div className="nv-td-cell-body">
            <Icon name="globe" size={18} />
            {tunnel.ip ? (
              <Tooltip title="点击复制公网地址">
                <span className="nv-td-address nv-mono" role="button" tabIndex={0} onClick={copyAddress} onKeyDown={onAddressKey}>
                  {tunnel.ip}
                </span>
              </Tooltip>
            ) : (
              <span className="nv-mono">—</span>
            )}
          </div>
        </div>
      </div>
      <div className="nv-td-figures">
        <div className="nv-td-figure">
          <div className="nv-td-figure-label">
            节点延迟
            <button
              type="button"
              className="nv-td-reprobe"
              title={latency.probing ? '正在探测…' : '重新探测延迟'}
              aria-label={latency.probing ? '正在探测…' : '重新探测延迟'}
              disabled={!online}
              onClick={latency.again}
            >
              <Icon name={latency.probing ? 'spinner' : 'refresh'} size={12} />
            </button>
          </div>
          <Slide className="nv-td-figure-value nv-mono" value={latencyText(online, latency.value)} />
        </div>
        <div className="nv-td-figure">
          <div className="nv-td-figure-label">运行时长</div>
          <div className="nv-td-figure-value nv-mono">
            <RollingText text={clock} />
          </div>
        </div>
        <div className="nv-td-figure">
          <div className="nv-td-figure-label">活跃连接</div>
          {count.tooltip ? (
            <Tooltip title={count.tooltip}>
              <span tabIndex={0}>
                <Slide className="nv-td-figure-value nv-mono" value={count.text} />
              </span>
            </Tooltip>
          ) : (
            <Slide className="nv-td-figure-value nv-mono" value={count.text} />
          )}
        </div>
      </div>
    </section>
  );
}

// ---- ports -----------------------------------------------------------------

function PencilIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M4 20h4L19 9l-4-4L4 16z" />
      <path d="m13.5 6.5 4 4" />
    </svg>
  );
}

function openPublic(p: PortView) {
  const action = publicAddressAction(p);
  if (action.kind === 'open') {
    if (inDesktopShell) openUrl(action.url).catch(() => {});
    else window.open(action.url, '_blank', 'noopener,noreferrer');
  } else if (action.kind === 'copy') {
    copyText(action.text).then(
      () => toast.success('已复制公网地址'),
      () => {},
    );
  } else {
    toast.info('该映射暂无可用公网地址');
  }
}

function PortCard({ ports, onAdd, onEdit }: { ports: PortView[]; onAdd: () => void; onEdit: (p: PortView) => void }) {
  const [query, setQuery] = useState('');
  const kept = filterPorts(ports, query);
  const onlineCount = ports.filter((p) => p.online).length;
  return (
    <section className="nv-td-card nv-td-ports" aria-label="端口映射">
      <div className="nv-td-card-head">
        <h2 className="nv-td-card-title">端口映射</h2>
        <span className="nv-td-card-sub">
          {onlineCount} / {ports.length} 在线
        </span>
      </div>
      <div className="nv-td-toolbar">
        <SearchInput size="small" placeholder="搜索名称 / 端口…" label="搜索端口映射" value={query} onChange={setQuery} />
        <Button size="small" type="primary" icon={<Icon name="plus" size={14} />} onClick={onAdd}>
          添加映射
        </Button>
      </div>
      <div className="nv-td-table" role="table" aria-label="端口映射列表">
        <div className="nv-td-tr is-head" role="row">
          <span role="columnheader">名称 / 备注</span>
          <span role="columnheader">协议</span>
          <span role="columnheader">本地端口</span>
          <span role="columnheader">公网地址</span>
          <span role="columnheader" className="is-right">
            状态
          </span>
          <span role="columnheader" aria-label="操作" />
        </div>
        {kept.length === 0 ? (
          <div className="nv-td-table-empty">无匹配的端口映射</div>
        ) : (
          kept.map((p) => (
            <div key={String(p.id ?? p.name)} className="nv-td-tr" role="row">
              <span role="cell" className="nv-td-port-name" title={p.name || '未命名'}>
                <span className={`nv-td-onoff${p.online ? ' is-on' : ''}`} aria-hidden="true" />
                <span className="nv-td-ellipsis">{p.name || '未命名'}</span>
              </span>
              <span role="cell">
                <span className={`nv-td-proto${p.proto === 'UDP' ? ' is-udp' : ''}`}>{p.proto}</span>
              </span>
              <span role="cell" className="nv-mono nv-td-ellipsis" title={p.local}>
                {p.localPort ?? '—'}
              </span>
              <span role="cell" className="nv-td-ellipsis">
                <Tooltip title={p.domain ? '点击打开' : '点击复制公网地址'}>
                  <button type="button" className="nv-td-remote nv-mono" onClick={() => openPublic(p)}>
                    {p.remote}
                  </button>
                </Tooltip>
              </span>
              <span role="cell" className={`is-right nv-td-port-state${p.online ? ' is-on' : ''}`}>
                {p.online ? '在线' : '离线'}
              </span>
              <span role="cell" className="is-right">
                <button type="button" className="nv-td-icon-btn" title="编辑映射" aria-label={`编辑映射 ${p.name}`} onClick={() => onEdit(p)}>
                  <PencilIcon />
                </button>
              </span>
            </div>
          ))
        )}
      </div>
    </section>
  );
}

// ---- traffic ---------------------------------------------------------------

function Sparkline({ series, flat }: { series: number[]; flat: boolean }) {
  const w = 132;
  const h = 36;
  let d = `M0 ${h - 2} L${w} ${h - 2}`;
  if (!flat) {
    const max = Math.max(...series) || 1;
    const step = w / (series.length - 1);
    d = series.map((v, i) => `${i ? 'L' : 'M'}${(i * step).toFixed(1)} ${(h - 2 - (v / max) * (h - 6)).toFixed(1)}`).join(' ');
  }
  return (
    <svg className={`nv-td-spark${flat ? ' is-flat' : ''}`} width={w} height={h} viewBox={`0 0 ${w} ${h}`} aria-hidden="true">
      <path d={d} fill="none" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

function TrafficCard({ traffic }: { traffic: TunnelDetailData['traffic'] }) {
  const parts = formatBytesParts(traffic.today);
  const decimals = parts.value.includes('.') ? parts.value.split('.')[1].length : 0;
  const shown = useAnimatedNumber(Number(parts.value), decimals);
  const flat = !(traffic.total > 0 && traffic.series.length >= 2);
  return (
    <section className="nv-td-card nv-td-traffic" aria-label="流量">
      <div className="nv-td-traffic-main">
        <div>
          <div className="nv-td-figure-label">今日转发</div>
          <div className="nv-td-traffic-value">
            <span className="nv-mono">{shown}</span>
            <span className="nv-td-unit">{parts.unit}</span>
          </div>
        </div>
        <div className="nv-td-traffic-spark">
          <div className="nv-td-figure-label">近 7 日</div>
          <Sparkline series={traffic.series} flat={flat} />
        </div>
      </div>
      <div className="nv-td-traffic-foot">
        近 7 天累计<span className="nv-mono">{formatBytes(traffic.total)}</span>
      </div>
    </section>
  );
}

function BanPanel({ reason }: { reason: string }) {
  return (
    <div className="nv-td-card nv-td-ban">
      <div className="nv-td-ban-pic" aria-hidden="true">
        ✋
      </div>
      <h2>隧道已被封禁</h2>
      <p>{reason || '该隧道因违反使用规则被封禁，端口转发已全部停止。'}</p>
    </div>
  );
}

// ---- the page --------------------------------------------------------------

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

  // Proxy states of the running agent.
  const [eventProxies, setEventProxies] = useState<Record<string, boolean> | null>(null);
  const [answerProxies, setAnswerProxies] = useState<Record<string, boolean> | null>(null);
  useEffect(() => {
    let alive = true;
    let un: (() => void) | null = null;
    onProxiesEvent(id, (p) => alive && setEventProxies(p)).then(
      (u) => (alive ? (un = u) : u()),
      () => {},
    );
    return () => {
      alive = false;
      un?.();
    };
  }, [id]);
  useEffect(() => {
    if (phase !== 'running') {
      setEventProxies(null);
      setAnswerProxies(null);
      return;
    }
    let alive = true;
    proxyStates(id).then(
      (p) => alive && setAnswerProxies(p ?? {}),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [phase, id]);
  const proxies = useMemo(() => proxyStatesFor(phase, eventProxies, answerProxies), [phase, eventProxies, answerProxies]);
  const ports = useMemo(() => livePorts(tunnel.maps, online, proxies), [tunnel.maps, online, proxies]);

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
            <span className="nv-td-subtitle-rest">{headerPortsText(online, tunnel.locked, ports)}</span>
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
              <PortCard ports={ports} onAdd={() => setPortDialog({ mode: 'add' })} onEdit={(p) => setPortDialog({ mode: 'edit', port: toEditable(p) })} />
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
