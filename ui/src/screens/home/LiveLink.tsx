import { useEffect, useState } from 'react';
import { Icon } from '../../components/Icon';
import {
  DIAGRAM,
  figureParts,
  linkChips,
  linkCurve,
  nodeCardY,
  pagerView,
  percent,
  sparkPoints,
  turnPage,
  type HomeNode,
  type HomeTraffic,
  type HomeTunnel,
} from './model';
import { useCountUp } from './motion';

const CARD_W = 150;
const CARD_H = 44;
const END_R = 24;

function Endpoint({ x, title, sub, icon }: { x: number; title: string; sub: string; icon: 'monitor' | 'globe' }) {
  return (
    <g className="nv-home-end">
      <circle cx={x} cy={DIAGRAM.midY} r={END_R} className="nv-home-end-disc" />
      <svg x={x - 11} y={DIAGRAM.midY - 11} width={22} height={22} viewBox="0 0 24 24" className="nv-home-end-icon" aria-hidden="true">
        {icon === 'monitor' ? (
          <>
            <rect x="3" y="4" width="18" height="12.5" rx="2" />
            <path d="M8.5 20.5h7M12 16.5v4" />
          </>
        ) : (
          <>
            <circle cx="12" cy="12" r="9" />
            <path d="M3 12h18M12 3c2.5 2.6 3.7 5.6 3.7 9s-1.2 6.4-3.7 9c-2.5-2.6-3.7-5.6-3.7-9S9.5 5.6 12 3z" />
          </>
        )}
      </svg>
      <text x={x} y={DIAGRAM.midY + END_R + 18} textAnchor="middle" className="nv-home-end-title">
        {title}
      </text>
      <text x={x} y={DIAGRAM.midY + END_R + 34} textAnchor="middle" className="nv-home-end-sub">
        {sub}
      </text>
    </g>
  );
}

function Diagram({ shown }: { shown: HomeNode[] }) {
  const { width, height, localX, nodeX, publicX, midY } = DIAGRAM;
  const left = localX + END_R;
  const right = publicX - END_R;
  const label = shown.length
    ? `本机经 ${shown.map((n) => n.name).join('、')} 连通公网`
    : '本机与公网之间尚未建立穿透';
  return (
    <svg className="nv-home-diagram" viewBox={`0 0 ${width} ${height}`} role="img" aria-label={label}>
      {shown.length === 0 ? (
        <>
          <path d={`M${left} ${midY} H${right}`} className="nv-home-dash-line" />
          <rect x={nodeX - 110} y={midY - 30} width={220} height={60} rx={12} className="nv-home-dash-box" />
          <text x={nodeX} y={midY - 4} textAnchor="middle" className="nv-home-empty-title">
            尚未建立穿透
          </text>
          <text x={nodeX} y={midY + 16} textAnchor="middle" className="nv-home-empty-sub">
            在「隧道」页新建隧道连接开始穿透
          </text>
        </>
      ) : (
        shown.map((n, i) => {
          const y = nodeCardY(i, shown.length);
          const inPath = linkCurve(left, midY, nodeX - CARD_W / 2, y);
          const outPath = linkCurve(nodeX + CARD_W / 2, y, right, midY);
          return (
            <g key={n.name}>
              <path d={inPath} className="nv-home-link" />
              <path d={outPath} className="nv-home-link" />
              <path d={inPath} className="nv-home-flow" />
              <path d={outPath} className="nv-home-flow" />
              <foreignObject x={nodeX - CARD_W / 2} y={y - CARD_H / 2} width={CARD_W} height={CARD_H}>
                <div className="nv-home-node-card">
                  <span className="nv-home-node-dot" />
                  <div className="nv-home-node-name">{n.name}</div>
                  <div className="nv-home-node-meta">
                    {n.carrier} · 负载 {percent(n.load)}
                  </div>
                </div>
              </foreignObject>
            </g>
          );
        })
      )}
      <Endpoint x={localX} title="本机" sub="127.0.0.1" icon="monitor" />
      <Endpoint x={publicX} title="公网" sub={shown.length ? '已连通' : '待连通'} icon="globe" />
    </svg>
  );
}

function Figure({ label, bytes }: { label: string; bytes: number }) {
  const { value, unit, decimals } = figureParts(bytes);
  const counted = useCountUp(value, 900);
  return (
    <div className="nv-home-figure">
      <div className="nv-home-figure-label">{label}</div>
      <div className="nv-home-figure-value" role="group" aria-label={`${label} ${value.toFixed(decimals)} ${unit}`}>
        <span className="nv-mono" aria-hidden="true">
          {counted.toFixed(decimals)}
        </span>
        <span className="nv-home-figure-unit" aria-hidden="true">
          {unit}
        </span>
      </div>
    </div>
  );
}

const SPARK_W = 240;
const SPARK_H = 48;

function Sparkline({ series, live }: { series: number[]; live: boolean }) {
  const pts = sparkPoints(series, SPARK_W, SPARK_H);
  const line = pts.map(([x, y], i) => `${i ? 'L' : 'M'}${x} ${y}`).join(' ');
  const area = `${line} L${SPARK_W} ${SPARK_H} L0 ${SPARK_H} Z`;
  const [ex, ey] = pts[pts.length - 1];
  return (
    <div className="nv-home-spark" aria-hidden="true">
      <svg viewBox={`0 0 ${SPARK_W} ${SPARK_H}`} preserveAspectRatio="none">
        <defs>
          <linearGradient id="nv-home-spark-fill" x1="0" y1="0" x2="0" y2="1">
            <stop offset="0" stopColor="#7fd4ff" stopOpacity=".45" />
            <stop offset="1" stopColor="#7fd4ff" stopOpacity="0" />
          </linearGradient>
        </defs>
        <path d={area} fill="url(#nv-home-spark-fill)" />
        <path d={line} pathLength={1} className={`nv-home-spark-line${live ? ' is-animated' : ''}`} />
      </svg>
      {/* Drawn outside the stretched drawing so it stays round. */}
      {live ? (
        <span className="nv-home-spark-dot" style={{ left: `${(ex / SPARK_W) * 100}%`, top: `${(ey / SPARK_H) * 100}%` }} />
      ) : null}
    </div>
  );
}

export function LiveLinkCard({
  connected,
  nodes,
  tunnels,
  traffic,
}: {
  connected: HomeNode[];
  nodes: HomeNode[];
  tunnels: HomeTunnel[];
  traffic: HomeTraffic;
}) {
  const [page, setPage] = useState(0);
  const pager = pagerView(connected.length, page);
  // Fewer pages than the index: start again from the first, also once more nodes connect.
  useEffect(() => {
    if (pager.page !== page) setPage(pager.page);
  }, [pager.page, page]);
  const shown = pager.shown.map((i) => connected[i]);
  const turn = (step: 1 | -1) => setPage(turnPage(pager.page, pager.pages, step));

  return (
    <section className="nv-home-live" aria-labelledby="nv-home-live-title">
      <div className="nv-home-live-head">
        <h2 id="nv-home-live-title" className="nv-home-live-title">
          <Icon name="activity" size={16} />
          实时链路 · 本机 → 节点 → 公网
        </h2>
        <div className="nv-home-pager">
          <span className="nv-home-pager-text" aria-live="polite">
            {pager.range ? (
              <>
                节点 {pager.range.first}–{pager.range.last} <b>/ {pager.range.total}</b>
              </>
            ) : (
              '暂无已连接节点'
            )}
          </span>
          <button type="button" className="nv-home-pager-btn" aria-label="上一批" title="上一批" disabled={!pager.canPage} onClick={() => turn(-1)}>
            <Icon name="chevR" size={16} style={{ transform: 'rotate(180deg)' }} />
          </button>
          <button type="button" className="nv-home-pager-btn" aria-label="下一批" title="下一批" disabled={!pager.canPage} onClick={() => turn(1)}>
            <Icon name="chevR" size={16} />
          </button>
        </div>
      </div>
      <div className="nv-home-live-body">
        <Diagram shown={shown} />
        <div className="nv-home-figures">
          <div className="nv-home-figure-row">
            <Figure label="今日流量" bytes={traffic.today} />
            <Figure label="近 7 天" bytes={traffic.week} />
          </div>
          <Sparkline series={traffic.spark} live={traffic.week > 0} />
          <ul className="nv-home-chips">
            {linkChips(tunnels, nodes).map((c) => (
              <li key={c.label} className="nv-home-chip">
                <span>{c.label}</span>
                <b className="nv-mono">{c.value}</b>
              </li>
            ))}
          </ul>
        </div>
      </div>
    </section>
  );
}
