import { SearchInput } from '../../components/SearchInput';
import { useState } from 'react';
import { Icon } from '../../components/Icon';
import { isOnlineDisplay, previewLocalStatus, STATUS_COLOR_VAR, tunnelDisplayStatus } from '../../lib/tunnelStatus';
import { inDesktopShell } from '../../lib/bridge';
import { tunnelLocalMark, type LocalReports } from '../../lib/localService';
import { filterNodes, percent, type HomeNode, type HomeTunnel, type LiveMap } from './model';

type Tab = 'tunnels' | 'nodes';

function Empty({ title, sub }: { title: string; sub: string }) {
  return (
    <div className="nv-home-empty">
      <Icon name="layers" size={26} />
      <div className="nv-home-empty-main">{title}</div>
      <div className="nv-home-empty-hint">{sub}</div>
    </div>
  );
}

function TunnelRows({ rows, local }: { rows: { t: HomeTunnel; status: ReturnType<typeof tunnelDisplayStatus> }[]; local: LocalReports }) {
  if (rows.length === 0) return <Empty title="尚未创建隧道" sub="在「隧道」页新建第一条隧道连接" />;
  // Focusable, so a list taller than its card scrolls by keyboard too.
  return (
    <ul className="nv-home-rows" tabIndex={0} aria-label="隧道列表">
      {rows.map(({ t, status }) => {
        const mark = tunnelLocalMark(local[t.id]);
        return (
          <li key={t.id} className="nv-home-row">
            <span
              className={`nv-home-dot${status.pulse ? ' is-pulse' : ''}`}
              style={{ background: STATUS_COLOR_VAR[status.color] }}
              title={status.label}
              role="img"
              aria-label={status.label}
            />
            <span className="nv-home-row-name">{t.name}</span>
            {mark.down ? (
              <span className="nv-home-row-warn" title={mark.text}>
                本地服务未响应
              </span>
            ) : null}
            <span className="nv-home-row-meta">
              {t.node} · {t.protocol}
            </span>
          </li>
        );
      })}
    </ul>
  );
}

function NodeRows({ nodes }: { nodes: HomeNode[] }) {
  const [query, setQuery] = useState('');
  const rows = filterNodes(nodes, query);
  return (
    <>
      <SearchInput className="nv-home-search" size="small" placeholder="搜索节点 / 城市…" label="搜索节点" value={query} onChange={setQuery} />
      {nodes.length === 0 ? (
        <Empty title="暂无可用节点" sub="订阅生效后自动分配可用节点" />
      ) : rows.length === 0 ? (
        <div className="nv-home-no-match">没有匹配的节点</div>
      ) : (
        <ul className="nv-home-rows" tabIndex={0} aria-label="节点列表">
          {rows.map((n) => (
            <li key={`${n.level}/${n.city}/${n.name}`} className="nv-home-row">
              <span
                className="nv-home-dot"
                style={{ background: n.online ? 'var(--nv-green)' : 'var(--nv-gray-dot)' }}
                role="img"
                aria-label={n.online ? '在线' : '离线'}
                title={n.online ? '在线' : '离线'}
              />
              <span className="nv-home-row-name">
                {n.name}
                {n.level ? <span className="nv-home-level">{n.level}</span> : null}
              </span>
              <span className="nv-home-row-meta">
                {n.carrier} · 在线 {n.onlineCount}
              </span>
              <span className="nv-home-load" aria-label={`负载 ${percent(n.load)}`}>
                <span className="nv-home-load-bar" aria-hidden="true">
                  <span style={{ width: percent(n.load) }} />
                </span>
                <span className="nv-mono" aria-hidden="true">
                  {percent(n.load)}
                </span>
              </span>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

export function ListsCard({
  tunnels,
  nodes,
  live,
  local,
}: {
  tunnels: HomeTunnel[];
  nodes: HomeNode[];
  live: LiveMap;
  local: LocalReports;
}) {
  const [tab, setTab] = useState<Tab>('tunnels');
  const tunnelRows = tunnels.map((t) => ({
    t,
    status: tunnelDisplayStatus(t.locked, t.online, inDesktopShell ? live[t.id] : previewLocalStatus(t.online)),
  }));
  const tunnelsOnline = tunnelRows.filter((r) => isOnlineDisplay(r.status.status)).length;
  const nodesOnline = nodes.filter((n) => n.online).length;
  const [online, total] = tab === 'tunnels' ? [tunnelsOnline, tunnels.length] : [nodesOnline, nodes.length];

  const tabButton = (key: Tab, label: string, count: number) => (
    <button
      type="button"
      role="tab"
      id={`nv-home-tab-${key}`}
      aria-selected={tab === key}
      aria-controls="nv-home-list-panel"
      tabIndex={tab === key ? 0 : -1}
      className={`nv-home-seg${tab === key ? ' is-active' : ''}`}
      onClick={() => setTab(key)}
      onKeyDown={(e) => {
        if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
          const next: Tab = tab === 'tunnels' ? 'nodes' : 'tunnels';
          setTab(next);
          document.getElementById(`nv-home-tab-${next}`)?.focus();
        }
      }}
    >
      {label}
      <span className="nv-home-seg-count">{count}</span>
    </button>
  );

  return (
    <section className="nv-home-card nv-home-lists" aria-label="隧道与节点">
      <div className="nv-home-lists-head">
        <div className="nv-home-segs" role="tablist" aria-label="列表">
          {tabButton('tunnels', '隧道', tunnels.length)}
          {tabButton('nodes', '节点', nodes.length)}
        </div>
        <span className="nv-home-online">
          在线 <b>{online}</b> / {total}
        </span>
      </div>
      <div className="nv-home-list-panel" id="nv-home-list-panel" role="tabpanel" aria-labelledby={`nv-home-tab-${tab}`}>
        {tab === 'tunnels' ? <TunnelRows rows={tunnelRows} local={local} /> : <NodeRows nodes={nodes} />}
      </div>
      <div className="nv-home-lists-foot">
        {tab === 'tunnels' ? `共 ${tunnels.length} 条隧道 · ${tunnelsOnline} 在线` : `共 ${nodes.length} 个节点 · ${nodesOnline} 在线`}
      </div>
    </section>
  );
}
