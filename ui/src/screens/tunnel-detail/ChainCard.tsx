import { Tooltip } from 'antd';
import type { KeyboardEvent, ReactNode } from 'react';
import { Icon, type IconName } from '../../components/Icon';
import { copyText } from '../../lib/bridge';
import { toast } from '../../lib/toast';
import type { tunnelDisplayStatus } from '../../lib/tunnelStatus';
import type { TunnelView } from '../../lib/views';
import { chainTones, compactCount, latencyText, type ChainCell, type Tone } from './detailModel';
import { RollingText, Slide } from './motion';
import { useLatency } from './useLatency';
import { useRunningClock } from './useRunningClock';

const TONE_BADGE: Record<Tone, ReactNode> = {
  on: <Icon name="check" size={11} stroke={2.4} />,
  connecting: <Icon name="spinner" size={11} stroke={2.4} />,
  fault: <span className="nv-td-bang">!</span>,
  off: <Icon name="plus" size={11} stroke={2.4} style={{ transform: 'rotate(45deg)' }} />,
};

/** One end or the middle of the chain: its state as a head line, then what it is. */
function Cell({ prefix, cell, icon, children }: { prefix: string; cell: ChainCell; icon: IconName; children: ReactNode }) {
  return (
    <div className="nv-td-cell">
      <div className="nv-td-cell-head">
        <span className={`nv-td-tone-dot is-${cell.tone}`} />
        {prefix}
        <span className={`nv-td-tone-text is-${cell.tone}`}>{cell.label}</span>
      </div>
      <div className="nv-td-cell-body">
        <Icon name={icon} size={18} />
        {children}
      </div>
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

/** This computer → node → public address, each with its state, and the live figures below. */
export function ChainCard({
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
        <Cell prefix="本机 · " cell={tones.local} icon="monitor">
          {localOs}
        </Cell>
        <Link tone={tones.link1} />
        <Cell prefix="节点 · " cell={tones.node} icon="server">
          {tunnel.node}
        </Cell>
        <Link tone={tones.link2} />
        <Cell prefix="公网 · " cell={tones.pub} icon="globe">
          {tunnel.ip ? (
            <Tooltip title="点击复制公网地址">
              <span className="nv-td-address nv-mono" role="button" tabIndex={0} onClick={copyAddress} onKeyDown={onAddressKey}>
                {tunnel.ip}
              </span>
            </Tooltip>
          ) : (
            <span className="nv-mono">—</span>
          )}
        </Cell>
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
