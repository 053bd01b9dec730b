import { formatBytes, formatBytesParts } from '../../lib/format';
import type { TunnelDetailData } from './loader';
import { useAnimatedNumber } from './motion';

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

/** Today's forwarded bytes, counting to each new value, and the last seven days. */
export function TrafficCard({ traffic }: { traffic: TunnelDetailData['traffic'] }) {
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
