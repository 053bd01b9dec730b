import { api, fetchUserInfo } from '../../lib/api';
import { inDesktopShell } from '../../lib/bridge';
import { unwrapData } from '../../lib/http';
import { pageParts } from '../../lib/reload';
import { SAMPLE_TUNNELS, SAMPLE_USER } from '../../lib/sample';
import {
  accountView,
  announcementRows,
  budgetView,
  nodeRows,
  planView,
  trafficView,
  tunnelRows,
  type HomeData,
} from './model';
import { SAMPLE_DASH_DATA, SAMPLE_TRAFFIC } from './sample';

// Resolves, never throws: each failed source shows as that card's empty state on a visit,
// and as it was on a reload.
export async function homeLoader({ request }: { request?: Request } = {}): Promise<HomeData> {
  const parts = pageParts(request);
  const [user, chart, dash, tunnels, nodes] = await Promise.all([
    inDesktopShell ? parts.part('home/user', fetchUserInfo()) : Promise.resolve(SAMPLE_USER),
    inDesktopShell ? parts.part('home/chart', unwrapData(api.dashChart())) : SAMPLE_TRAFFIC,
    inDesktopShell ? parts.part('home/dash', unwrapData(api.dashData())) : SAMPLE_DASH_DATA,
    inDesktopShell ? parts.part('home/tunnels', unwrapData(api.tunnelList())) : SAMPLE_TUNNELS,
    parts.part('home/nodes', unwrapData(api.nodeView())),
  ]);
  const now = Date.now();
  return {
    account: accountView(user, now),
    plan: planView(user, now),
    budget: budgetView(user),
    traffic: trafficView(chart, now),
    nodes: nodeRows(nodes),
    tunnels: tunnelRows(tunnels),
    announcements: announcementRows(dash),
    incomplete: parts.incomplete(),
  };
}
