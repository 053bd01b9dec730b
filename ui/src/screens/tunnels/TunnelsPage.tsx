import { Button, Segmented } from 'antd';
import { useEffect, useMemo, useState } from 'react';
import { useLoaderData, useNavigate } from 'react-router-dom';
import { GateDialog } from '../../components/GateDialog';
import { Icon } from '../../components/Icon';
import { PageHeader } from '../../components/PageHeader';
import { SearchInput } from '../../components/SearchInput';
import { inDesktopShell } from '../../lib/bridge';
import { openConsoleInBrowser } from '../../lib/dashboard';
import { toast } from '../../lib/toast';
import { STATUS_COLOR_VAR, type DisplayStatusInfo } from '../../lib/tunnelStatus';
import { agentStartedAtAll, agentStatusAll } from '../../lib/tunnels';
import { revalidateRoutes } from '../../lib/wiring';
import { CreateTunnelDialog } from './CreateTunnelDialog';
import { EmptyIllustration } from './EmptyIllustration';
import type { TunnelsData } from './loader';
import {
  countRows,
  deriveRows,
  filterRows,
  localPorts,
  pageSubtitle,
  readViewChoice,
  writeViewChoice,
  type LocalRuntime,
  type TunnelFilter,
  type TunnelRow,
  type TunnelsViewChoice,
} from './rows';
import './tunnels.css';

type Gate = 'none' | 'subscription' | 'realname';

const EMPTY_DATA: TunnelsData = {
  tunnels: [],
  nodes: [],
  nodeHosts: {},
  localOs: '桌面端',
  hasActivePlan: false,
  hasVerifiedIdentity: false,
};

const storage = () => (typeof localStorage === 'undefined' ? null : localStorage);

export const detailPath = (id: string) => `/tunnels/${encodeURIComponent(id)}`;

/** Statuses and start times of this machine's agents, asked once; a failed call leaves its part empty. */
function useLocalRuntime(): [LocalRuntime, (next: Partial<LocalRuntime>) => void] {
  const [rt, setRt] = useState<LocalRuntime>({ statuses: {}, startedAt: {} });
  useEffect(() => {
    let alive = true;
    agentStatusAll().then(
      (s) => alive && setRt((cur) => ({ ...cur, statuses: s ?? {} })),
      () => {},
    );
    agentStartedAtAll().then(
      (a) => alive && setRt((cur) => ({ ...cur, startedAt: a ?? {} })),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);
  return [rt, (next) => setRt((cur) => ({ ...cur, ...next }))];
}

export function TunnelsPage() {
  const data = (useLoaderData() as TunnelsData | null) ?? EMPTY_DATA;
  const navigate = useNavigate();
  const [rt, patchRt] = useLocalRuntime();
  const [view, setView] = useState<TunnelsViewChoice>(() => readViewChoice(storage()));
  const [filter, setFilter] = useState<TunnelFilter>('all');
  const [query, setQuery] = useState('');
  const [gate, setGate] = useState<Gate>('none');
  const [creating, setCreating] = useState(false);
  const [refreshing, setRefreshing] = useState(false);

  const rows = useMemo(() => deriveRows(data.tunnels, rt, data.localOs, inDesktopShell, Date.now()), [data, rt]);
  const counts = countRows(rows);
  const kept = filterRows(rows, filter, query);

  const chooseView = (v: TunnelsViewChoice) => {
    setView(v);
    writeViewChoice(storage(), v);
  };

  const openDetail = (id: string) => navigate(detailPath(id));

  const newTunnel = () => {
    if (!data.hasActivePlan) setGate('subscription');
    else if (!data.hasVerifiedIdentity) setGate('realname');
    else setCreating(true);
  };

  const refresh = async () => {
    setRefreshing(true);
    const [loaded, statuses, started] = await Promise.allSettled([revalidateRoutes(), agentStatusAll(), agentStartedAtAll()]);
    const next: Partial<LocalRuntime> = {};
    if (statuses.status === 'fulfilled') next.statuses = statuses.value ?? {};
    if (started.status === 'fulfilled') next.startedAt = started.value ?? {};
    patchRt(next);
    setRefreshing(false);
    if (loaded.status === 'fulfilled' && loaded.value && statuses.status === 'fulfilled' && started.status === 'fulfilled') {
      toast.success('已刷新');
    }
  };

  const goGate = (path: string) => {
    setGate('none');
    navigate(path);
  };

  return (
    <div className="nv-page nv-tunnels">
      <PageHeader title="隧道" subtitle={pageSubtitle(rows)} />
      <div className="nv-page-body">
        {rows.length === 0 ? (
          <EmptyState onCreate={newTunnel} />
        ) : (
          <>
            <div className="nv-tunnels-toolbar" role="toolbar" aria-label="隧道列表">
              <SearchInput className="nv-tunnels-search" placeholder="搜索隧道名称 / 端口…" label="搜索隧道名称 / 端口" value={query} onChange={setQuery} />
              <Segmented<TunnelFilter>
                aria-label="筛选"
                value={filter}
                onChange={setFilter}
                options={[
                  { value: 'all', label: `全部 ${counts.all}` },
                  { value: 'online', label: `在线 ${counts.online}` },
                  { value: 'offline', label: `离线 ${counts.offline}` },
                ]}
              />
              <span className="nv-spacer" />
              <span className="nv-view-toggle">
                <button type="button" title="表格视图" aria-label="表格视图" aria-pressed={view === 'table'} onClick={() => chooseView('table')}>
                  <ViewIcon kind="table" />
                </button>
                <button type="button" title="卡片视图" aria-label="卡片视图" aria-pressed={view === 'cards'} onClick={() => chooseView('cards')}>
                  <ViewIcon kind="cards" />
                </button>
              </span>
              <Button icon={<Icon name="refresh" size={15} />} loading={refreshing} onClick={refresh}>
                刷新
              </Button>
              <Button type="primary" icon={<Icon name="plus" size={15} />} onClick={newTunnel}>
                新建隧道
              </Button>
            </div>
            {view === 'table' ? (
              <TunnelTable rows={kept} total={rows.length} onOpen={openDetail} />
            ) : (
              <TunnelCards rows={kept} onOpen={openDetail} />
            )}
          </>
        )}
      </div>
      <GateDialog
        open={gate === 'realname'}
        title="请先完成实名认证"
        description="依据国内监管要求，创建隧道前需完成实名认证。认证通过后即可正常创建与使用隧道。"
        path={{ icon: 'settings', crumbs: ['设置', '账号与安全', '实名认证'] }}
        primaryText="前往认证"
        onPrimary={() => goGate('/settings')}
        onClose={() => setGate('none')}
      />
      <GateDialog
        open={gate === 'subscription'}
        title="请先购买订阅套餐"
        description="当前账号暂无可用订阅，完成套餐购买后即可创建并管理隧道。"
        path={{ icon: 'store', crumbs: ['商店', '订阅套餐'] }}
        primaryText="前往商店购买"
        onPrimary={() => goGate('/store')}
        onClose={() => setGate('none')}
      />
      <CreateTunnelDialog
        open={creating}
        nodes={data.nodes}
        nodeHosts={data.nodeHosts}
        hasActivePlan={data.hasActivePlan}
        hasVerifiedIdentity={data.hasVerifiedIdentity}
        onCreated={() => void revalidateRoutes()}
        onRealNameNeeded={() => {
          setCreating(false);
          setGate('realname');
        }}
        onClose={() => setCreating(false)}
      />
    </div>
  );
}

function ViewIcon({ kind }: { kind: TunnelsViewChoice }) {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
      {kind === 'table' ? (
        <path d="M2.5 4h11M2.5 8h11M2.5 12h11" strokeLinecap="round" />
      ) : (
        <>
          <rect x="2.2" y="2.2" width="4.8" height="4.8" rx="1.2" />
          <rect x="9" y="2.2" width="4.8" height="4.8" rx="1.2" />
          <rect x="2.2" y="9" width="4.8" height="4.8" rx="1.2" />
          <rect x="9" y="9" width="4.8" height="4.8" rx="1.2" />
        </>
      )}
    </svg>
  );
}

function EmptyState({ onCreate }: { onCreate: () => void }) {
  return (
    <div className="nv-tunnels-empty">
      <EmptyIllustration />
      <h2>创建你的第一条隧道</h2>
      <p>把本机的 NAS、远程桌面、SSH 等服务，经 Norvane 节点安全映射到公网，随时随地稳定访问。</p>
      <div className="nv-tunnels-empty-actions">
        <Button type="primary" size="large" icon={<Icon name="plus" size={16} />} onClick={onCreate}>
          新建隧道
        </Button>
        <Button size="large" icon={<Icon name="book" size={16} />} onClick={() => void openConsoleInBrowser('', '已在浏览器中打开上手指南')}>
          快速上手指南
        </Button>
      </div>
    </div>
  );
}

function StatusDot({ ds }: { ds: DisplayStatusInfo }) {
  return (
    <span
      className={`nv-status-dot${ds.pulse ? ' is-pulse' : ''}`}
      style={{ ['--dot' as string]: STATUS_COLOR_VAR[ds.color] }}
      title={ds.label}
      role="img"
      aria-label={ds.label}
    />
  );
}

function ProtoBadges({ protos }: { protos: string[] }) {
  return (
    <span className="nv-proto-badges">
      {protos.map((p) => (
        <span key={p} className="nv-proto-badge">
          {p}
        </span>
      ))}
    </span>
  );
}

const statusTextClass = (ds: DisplayStatusInfo) => `nv-status-text is-${ds.color}`;

function TunnelTable({ rows, total, onOpen }: { rows: TunnelRow[]; total: number; onOpen: (id: string) => void }) {
  return (
    <div className="nv-tunnel-table-wrap">
      <table className="nv-tunnel-table">
        <thead>
          <tr>
            <th scope="col">名称 / 节点</th>
            <th scope="col">协议</th>
            <th scope="col">本地端口</th>
            <th scope="col" className="is-right">
              状态
            </th>
            <th scope="col">
              <span className="nv-visually-hidden">操作</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr
              key={r.t.id}
              className={r.ds.status === 'stopped' ? 'is-dim' : undefined}
              title="点击查看详情"
              onClick={() => onOpen(r.t.id)}
            >
              <td>
                <div className="nv-tunnel-name-cell">
                  <StatusDot ds={r.ds} />
                  <div>
                    <div className="nv-tunnel-name">{r.t.name}</div>
                    <div className="nv-tunnel-node">{r.t.node}</div>
                  </div>
                </div>
              </td>
              <td>
                <ProtoBadges protos={r.t.protos} />
              </td>
              <td className="nv-mono nv-tunnel-ports">{localPorts(r.t).join(' ')}</td>
              <td className="is-right">
                <span className={statusTextClass(r.ds)}>{r.ds.short}</span>
              </td>
              <td className="nv-tunnel-more">
                <button
                  type="button"
                  title="查看详情"
                  aria-label={`查看详情：${r.t.name}`}
                  onClick={(e) => {
                    e.stopPropagation();
                    onOpen(r.t.id);
                  }}
                >
                  …
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {rows.length === 0 ? <div className="nv-tunnel-none">没有符合条件的隧道</div> : null}
      <div className="nv-tunnel-table-foot">
        显示 {rows.length} / {total} 条隧道
      </div>
    </div>
  );
}

function TunnelCards({ rows, onOpen }: { rows: TunnelRow[]; onOpen: (id: string) => void }) {
  if (rows.length === 0) return <div className="nv-tunnel-none">没有符合条件的隧道</div>;
  return (
    <div className="nv-tunnel-cards">
      {rows.map((r) => {
        const first = r.t.maps[0];
        const line = r.ds.status === 'connected' ? ` · 已运行 ${r.uptimeText}` : ` · ${r.ds.label}`;
        return (
          <article key={r.t.id} className={`nv-tunnel-card${r.ds.status === 'stopped' ? ' is-muted' : ''}`} aria-label={r.t.name}>
            <div className="nv-tunnel-card-top">
              <StatusDot ds={r.ds} />
              <div className="nv-tunnel-card-title">
                <div className="nv-tunnel-card-name">
                  <span className="nv-tunnel-name">{r.t.name}</span>
                  <ProtoBadges protos={r.t.protos} />
                </div>
                <div className="nv-tunnel-node">
                  {r.t.node}
                  {line}
                </div>
              </div>
              <span className={statusTextClass(r.ds)}>{r.ds.label}</span>
            </div>
            <div className="nv-tunnel-card-route">
              <div>
                <div className="nv-card-label">
                  本地服务{r.t.maps.length > 1 ? <span> {r.t.maps.length} 个端口</span> : null}
                </div>
                <div className="nv-mono nv-card-addr">{first ? first.local : '—'}</div>
              </div>
              <Icon name="arrowRight" size={16} className="nv-card-arrow" />
              <div>
                <div className="nv-card-label">公网访问</div>
                <div className="nv-mono nv-card-addr">{first ? first.remote : '—'}</div>
              </div>
            </div>
            <div className="nv-tunnel-card-foot">
              <span>
                <span className="nv-card-label">客户端</span> {r.os}
              </span>
              <span>
                <span className="nv-card-label">端口数</span> {r.t.maps.length}
              </span>
              <span>
                <span className="nv-card-label">运行时长</span> {r.t.online ? r.uptimeText : '—'}
              </span>
              <button type="button" className="nv-link" onClick={() => onOpen(r.t.id)} aria-label={`查看详情：${r.t.name}`}>
                查看详情
              </button>
            </div>
          </article>
        );
      })}
    </div>
  );
}
