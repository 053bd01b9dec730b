import { api } from '../../lib/api';
import { inDesktopShell } from '../../lib/bridge';
import { unwrapData } from '../../lib/http';
import { pageParts, type Incomplete } from '../../lib/reload';
import { domainRows, type DomainRow } from './domainsView';

export interface DomainsData extends Incomplete {
  rows: DomainRow[];
}

const DAY = 86400000;

function sampleRows(): DomainRow[] {
  const now = Date.now();
  return domainRows([
    { id: 1, domain: 'demo.norvane.cn', note: '系统域名', type: 2, created_time: now - 200 * DAY },
    { id: 2, domain: 'myhome.cn', note: '家用', type: 1, created_time: now - 30 * DAY },
    { id: 3, domain: 'studio-lab.com', note: '', type: 1, created_time: now - 3 * DAY },
  ]);
}

// Resolves, never throws: a failed list shows the empty state on a visit, and the rows it had on a reload.
export async function domainsLoader({ request }: { request?: Request } = {}): Promise<DomainsData> {
  if (!inDesktopShell) return { rows: sampleRows() };
  const parts = pageParts(request);
  const rows = domainRows(await parts.part('domains/list', unwrapData(api.domainList())));
  return { rows, incomplete: parts.incomplete() };
}
