import type { LoaderFunctionArgs } from 'react-router-dom';
import { api } from '../../lib/api';
import { inDesktopShell, invoke } from '../../lib/bridge';
import { platformDisplayName } from '../../lib/format';
import { unwrapData } from '../../lib/http';
import { pageParts, type Incomplete } from '../../lib/reload';
import { SAMPLE_TUNNELS } from '../../lib/sample';
import { previewLocalStatus } from '../../lib/tunnelStatus';
import { agentStartedAt, agentStatus } from '../../lib/tunnels';
import type { TunnelRecord } from '../../lib/types';
import { toTunnelView, type TunnelView } from '../../lib/views';
import { connsSummary, trafficSummary, type ConnsSummary, type TrafficSummary } from './detailModel';

export interface TunnelDetailData extends Incomplete {
  id: string;
  tunnel: TunnelView | null;
  traffic: TrafficSummary;
  conns: ConnsSummary;
  localSeed: string | null;
  startedSeed: number | null;
  localOs: string;
}

const orNull = <T>(p: Promise<T>): Promise<T | null> => p.then((v) => v ?? null, () => null);

function decodeId(raw: string | undefined): string {
  try {
    return decodeURIComponent(raw ?? '');
  } catch {
    return raw ?? '';
  }
}

function sampleDetail(id: string): Pick<TunnelDetailData, 'tunnel' | 'traffic' | 'conns'> {
  const rec = SAMPLE_TUNNELS.find((t) => String(t.tunnel_id) === id);
  const day = 86_400_000;
  const now = Date.now();
  return {
    tunnel: rec ? toTunnelView(rec) : null,
    traffic: trafficSummary(Array.from({ length: 7 }, (_, i) => ({ time: now - (6 - i) * day, total: (i + 2) * 93_000_000 }))),
    conns: connsSummary([{ time_stamp: now, connections: rec?.status === 1 ? 12 : 0 }]),
  };
}

// Resolves, never throws: missing data shows as empty on a visit, and as it was on a reload.
export async function tunnelDetailLoader({ params, request }: LoaderFunctionArgs): Promise<TunnelDetailData> {
  const id = decodeId(params.tunnelId);
  if (!inDesktopShell) {
    const sample = sampleDetail(id);
    const localSeed = sample.tunnel ? previewLocalStatus(sample.tunnel.online) : null;
    return { id, ...sample, localSeed, startedSeed: localSeed === 'running' ? Date.now() - 26 * 60_000 : null, localOs: platformDisplayName('other') };
  }
  const parts = pageParts(request);
  const [detail, traffic, conns, localSeed, startedSeed, platform] = await Promise.all([
    parts.part(`tunnel/${id}/detail`, unwrapData(api.tunnelDetail(id))),
    parts.part(`tunnel/${id}/traffic`, unwrapData(api.tunnelTraffic(id))),
    parts.part(`tunnel/${id}/conns`, unwrapData(api.tunnelConns(id))),
    orNull(agentStatus(id)),
    orNull(agentStartedAt(id)),
    orNull(invoke<string>('app_platform')),
  ]);
  const rec = detail && typeof detail === 'object' ? (detail as TunnelRecord) : null;
  return {
    id,
    tunnel: rec && rec.tunnel_id !== undefined && rec.status !== -1 ? toTunnelView(rec) : null,
    traffic: trafficSummary(traffic),
    conns: connsSummary(conns),
    localSeed: typeof localSeed === 'string' ? localSeed : null,
    startedSeed: typeof startedSeed === 'number' ? startedSeed : null,
    localOs: platformDisplayName(platform),
    incomplete: parts.incomplete(),
  };
}
