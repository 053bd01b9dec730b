import './home.css';
import { Tooltip } from 'antd';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLoaderData, useNavigation, useRevalidator } from 'react-router-dom';
import { Icon } from '../../components/Icon';
import { PageHeader } from '../../components/PageHeader';
import { api } from '../../lib/api';
import { useLocalServices } from '../../lib/localService';
import { toast } from '../../lib/toast';
import { useAgentAvailable, useLiveTunnelStatus } from '../../lib/tunnels';
import { revalidateRoutes } from '../../lib/wiring';
import { ListsCard } from './Lists';
import { LiveLinkCard } from './LiveLink';
import { MessageCentre } from './MessageCentre';
import {
  badgeText,
  bellLabel,
  checkInOutcome,
  connectedNodes,
  headerSubtitle,
  markAllRead,
  runningTunnelIds,
  markRead,
  parseReadIds,
  pruneReadIds,
  READ_IDS_KEY,
  unreadOf,
  type Announcement,
  type HomeData,
} from './model';
import { PlanCards } from './PlanCards';

type Id = Announcement['id'];

function loadReadIds(): Id[] {
  try {
    return parseReadIds(localStorage.getItem(READ_IDS_KEY));
  } catch {
    return [];
  }
}

function storeReadIds(ids: Id[]): void {
  try {
    localStorage.setItem(READ_IDS_KEY, JSON.stringify(ids));
  } catch {
    // Read marks are a convenience; a full or refused storage loses only them.
  }
}

/** Read announcement ids: read once at mount, written back after every change. */
function useReadIds(announcements: Announcement[]) {
  const [read, setRead] = useState<Id[]>(loadReadIds);
  const change = useCallback((next: (prev: Id[]) => Id[]) => {
    setRead((prev) => {
      const value = next(prev);
      if (value !== prev) storeReadIds(value);
      return value;
    });
  }, []);
  useEffect(() => {
    change((prev) => {
      const pruned = pruneReadIds(prev, announcements);
      return pruned.length === prev.length ? prev : pruned;
    });
  }, [announcements, change]);
  return { read, change };
}

function useCheckIn(checkedIn: boolean) {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const navigation = useNavigation();
  const revalidator = useRevalidator();
  const loading = navigation.state !== 'idle' || revalidator.state !== 'idle';

  const checkIn = async () => {
    if (checkedIn || running.current || loading) return;
    running.current = true;
    setBusy(true);
    try {
      let answer: Awaited<ReturnType<typeof api.checkIn>> | null = null;
      try {
        answer = await api.checkIn();
      } catch {
        answer = null;
      }
      const outcome = checkInOutcome(answer);
      if (outcome.ok) {
        toast.success(outcome.text);
        await revalidateRoutes();
      } else {
        toast.error(outcome.text);
      }
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return { busy, checkIn };
}

function StatusPill({ available }: { available: boolean | undefined }) {
  const missing = available === false;
  return (
    <span className={`nv-home-pill${missing ? ' is-bad' : ''}`} role="status">
      <span className="nv-home-pill-dot" aria-hidden="true" />
      {missing ? '核心组件缺失' : '全部服务正常'}
    </span>
  );
}

export function HomePage() {
  const data = useLoaderData() as HomeData;
  const { tunnels, nodes, announcements } = data;
  const live = useLiveTunnelStatus().map;
  const available = useAgentAvailable();
  const { read, change } = useReadIds(announcements);
  const unread = useMemo(() => unreadOf(announcements, read), [announcements, read]);
  const [drawer, setDrawer] = useState(false);
  const { busy, checkIn } = useCheckIn(data.account.checkedIn);
  const connected = useMemo(() => connectedNodes(nodes, tunnels, live), [nodes, tunnels, live]);
  const local = useLocalServices(runningTunnelIds(tunnels, live));
  const checkLabel = data.account.checkedIn ? '今日已签到' : '签到';

  return (
    <div className="nv-page nv-home">
      <PageHeader
        title={data.account.greeting}
        subtitle={headerSubtitle(tunnels, nodes)}
        extra={
          <>
            <StatusPill available={available} />
            <Tooltip placement="left" title={data.account.checkedIn ? '今日已签到' : '每日签到'}>
              <button
                type="button"
                className={`nv-home-icon-btn${data.account.checkedIn ? ' is-done' : ''}`}
                aria-label={checkLabel}
                aria-busy={busy}
                onClick={() => void checkIn()}
              >
                <Icon name={data.account.checkedIn ? 'check' : 'calCheck'} size={18} />
                {data.account.checkedIn ? null : <span className="nv-home-amber-dot" aria-hidden="true" />}
              </button>
            </Tooltip>
            <Tooltip placement="left" title="消息中心">
              <button type="button" className="nv-home-icon-btn" aria-label={bellLabel(unread.length)} onClick={() => setDrawer(true)}>
                <Icon name="bell" size={18} />
                {unread.length ? (
<span className="nv-home-badge" aria-hidden="true" data-count={badgeText(unread.length)} />
                ) : null}
              </button>
            </Tooltip>
          </>
        }
      />
      <div className="nv-page-body nv-home-body">
        <LiveLinkCard connected={connected} nodes={nodes} tunnels={tunnels} traffic={data.traffic} />
        <div className="nv-home-lower">
          <ListsCard tunnels={tunnels} nodes={nodes} live={live} local={local} />
          <PlanCards plan={data.plan} budget={data.budget} />
        </div>
      </div>
      <MessageCentre
        open={drawer}
        onClose={() => setDrawer(false)}
        announcements={announcements}
        unread={unread}
        onRead={(id) => change((prev) => markRead(prev, id))}
        onReadAll={() => change((prev) => markAllRead(prev, announcements))}
      />
    </div>
  );
}
