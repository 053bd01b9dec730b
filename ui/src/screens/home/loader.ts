import { api, fetchUserInfo } from '../../lib/api';
import { inDesktopShell } from '../../lib/bridge';
import { unwrapData } from '../../lib/http';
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

// Resolves, never throws: each failed source shows as that card's empty state.
export async function homeLoader(): Promise<HomeData> {
  const [user, chart, dash, tunnels, nodes] = await Promise.all([
    inDesktopShell ? fetchUserInfo() : Promise.resolve(SAMPLE_USER),
    inDesktopShell ? unwrapData(api.dashChart()) : SAMPLE_TRAFFIC,
    inDesktopShell ? unwrapData(api.dashData()) : SAMPLE_DASH_DATA,
    inDesktopShell ? unwrapData(api.tunnelList()) : SAMPLE_TUNNELS,
    unwrapData(api.nodeView()),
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
  };
}
