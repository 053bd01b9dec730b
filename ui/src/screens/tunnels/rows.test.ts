import { describe, expect, it } from 'vitest';
import { newPortEntry } from '../../components/ports';
import type { NodeGroup, TunnelRecord } from '../../lib/types';
import { toNodeViews } from '../../lib/views';
import { groupNodes } from '../../lib/views';
import { chosenNode, createBody, nodeChoiceDetail } from './createTunnel';
import { toTunnelsData } from './loader';
import { countRows, deriveRows, filterRows, localPorts, pageSubtitle, readViewChoice, writeViewChoice, VIEW_KEY } from './rows';

const NOW = 1_700_000_000_000;
const HOUR = 3_600_000;

const records: TunnelRecord[] = [
  {
    tunnel_id: 1,
    name: 'NAS',
    status: 1,
    node_info: { name: '上海电信', remote_ip: '203.0.113.18' },
    tun_conns_info: { client_os: 'darwin', created_time: NOW - HOUR },
    proxy_info: [
      { id: 11, protocol: 'http', local_ip: '127.0.0.1', local_port: 5000, domain: 'nas.Example.cn' },
      { id: 12, protocol: 'tcp', local_ip: '127.0.0.1', local_port: 8096, remote_port: 27001 },
    ],
  },
  { tunnel_id: 2, name: 'RDP', status: 0, node_info: { name: '广州移动', remote_ip: '198.51.100.7' }, proxy_info: [{ id: 21, local_ip: '192.168.1.20', local_port: 3389, remote_port: 33389 }] },
  { tunnel_id: 3, name: 'Locked', status: 3, node_info: { name: '北京' }, proxy_info: [] },
  { tunnel_id: 4, name: 'Gone', status: -1, node_info: { name: '北京' }, proxy_info: [] },
];

const user = (auth: number, planStatus: number, expire: number) => ({ plan_info: { plan_status: planStatus, expire_date: expire }, personal_info: { auth_status: auth } });
const data = (u = user(1, 1, NOW + HOUR)) => toTunnelsData(records, [], u, 'Linux', NOW);

describe('loader data', () => {
  it('drops deleted tunnels and reads the two gates', () => {
    expect(data().tunnels.map((t) => t.id)).toEqual(['1', '2', '3']);
    expect(toTunnelsData(null, null, null, 'Linux', NOW)).toMatchObject({ tunnels: [], nodes: [], hasActivePlan: false, hasVerifiedIdentity: false });
    expect(data(user(0, 1, NOW + HOUR))).toMatchObject({ hasActivePlan: true, hasVerifiedIdentity: false });
    expect(data(user(1, 1, NOW - 1))).toMatchObject({ hasActivePlan: false, hasVerifiedIdentity: true });
    expect(data(user(1, 2, NOW + HOUR)).hasActivePlan).toBe(false);
  });
});

describe('rows', () => {
  const tunnels = data().tunnels;

  it('joins the service state with the local agents', () => {
    const none = deriveRows(tunnels, { statuses: {}, startedAt: {} }, 'Linux', true, NOW);
    expect(none.map((r) => [r.ds.status, r.os, r.uptimeText])).toEqual([
      ['otherDevice', 'macOS', '—'],
      ['stopped', '—', '—'],
      ['banned', '—', '—'],
    ]);
    const local = deriveRows(tunnels, { statuses: { '1': 'running', '2': 'errored', '3': 'running' }, startedAt: { '1': NOW - 2 * HOUR } }, 'Linux', true, NOW);
    expect(local.map((r) => [r.ds.status, r.os, r.uptimeText])).toEqual([
      ['connected', 'Linux', '02:00'],
      ['errored', 'Linux', '—'],
      ['banned', '—', '—'],
    ]);
    // Outside the shell the service's flag stands in for the local agent.
    expect(deriveRows(tunnels, { statuses: { '2': 'running' }, startedAt: {} }, 'Linux', false, NOW).map((r) => r.ds.status)).toEqual([
      'connected',
      'stopped',
      'banned',
    ]);
  });

  it('counts all rows whatever the search, and filters and searches together', () => {
    const rows = deriveRows(tunnels, { statuses: { '2': 'starting' }, startedAt: {} }, 'Linux', true, NOW);
    expect(countRows(rows)).toEqual({ all: 3, online: 2, offline: 1 });
    const names = (f: 'all' | 'online' | 'offline', q: string) => filterRows(rows, f, q).map((r) => r.t.name);
    expect(names('online', '')).toEqual(['NAS', 'RDP']);
    expect(names('offline', '')).toEqual(['Locked']);
    expect(names('all', 'EXAMPLE.cn')).toEqual(['NAS']);
    expect(names('all', '203.0.113.18:27001')).toEqual(['NAS']);
    expect(names('all', '198.51.100.7')).toEqual(['RDP']);
    expect(names('all', '192.168.1.20:3389')).toEqual(['RDP']);
    expect(names('all', '广州')).toEqual(['RDP']);
    expect(names('offline', 'nas')).toEqual([]);
    expect(countRows(rows)).toEqual({ all: 3, online: 2, offline: 1 });
  });

  it('shows local ports and the header line', () => {
    expect(localPorts(tunnels[0])).toEqual([':5000', ':8096']);
    const rows = deriveRows(tunnels, { statuses: {}, startedAt: {} }, 'Linux', true, NOW);
    expect(pageSubtitle(rows)).toBe('1 条在线 · 共 3 条');
    expect(pageSubtitle([])).toBe('还没有隧道 · 创建后在这里统一管理');
  });
});

describe('view choice', () => {
  const store = (init: Record<string, string> = {}) => {
    const m = new Map(Object.entries(init));
    return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), m };
  };

  it.each([
    [undefined, 'table'],
    ['"table"', 'table'],
    ['"cards"', 'cards'],
    ['"grid"', 'cards'],
    ['not json', 'table'],
  ])('stored %j reads as %s', (raw, view) => {
    expect(readViewChoice(store(raw === undefined ? {} : { [VIEW_KEY]: raw }))).toBe(view);
  });

  it('survives a new page as JSON text, and a storage that throws reads as the table', () => {
    const s = store();
    writeViewChoice(s, 'cards');
    expect(s.m.get(VIEW_KEY)).toBe('"cards"');
    expect(readViewChoice(s)).toBe('cards');
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    };
    expect(() => writeViewChoice(broken, 'cards')).not.toThrow();
    expect(readViewChoice(broken)).toBe('table');
  });
});

describe('creation dialog rules', () => {
  const groups: NodeGroup[] = [
    { area: '华东', node_detail: [{ nodeID: 101, name: '上海电信', net_type: '电信', status: 1, online_count: 38, tun_max: 200, start_port: 27000, end_port: 27149 }] },
    { area: '华南', node_detail: [{ nodeID: 201, name: '广州移动', net_type: '移动', status: 1, online_count: 12, tun_max: 0 }] },
    { area: '华东', node_detail: [{ nodeID: 102, name: '杭州 BGP', net_type: 'BGP', status: 0, online_count: 0, tun_max: 150 }] },
  ];
  const nodes = toNodeViews(groups);

  it('groups kept nodes by area in first-seen order', () => {
    const shape = (q: string) => groupNodes(nodes, q).map((g) => [g.area, g.nodes.map((n) => n.name)]);
    expect(shape('')).toEqual([
      ['华东', ['上海电信', '杭州 BGP']],
      ['华南', ['广州移动']],
    ]);
    expect(shape('  bgp ')).toEqual([['华东', ['杭州 BGP']]]);
    expect(shape('华南')).toEqual([['华南', ['广州移动']]]);
    expect(shape('成都')).toEqual([]);
  });

  it('describes the choice and builds the body', () => {
    expect(nodeChoiceDetail(chosenNode(nodes, '101')!)).toBe('38 在线 · 负载 19%');
    expect(nodeChoiceDetail(chosenNode(nodes, '201')!)).toBe('12 在线');
    expect(chosenNode(nodes, '999')).toBeNull();
    const e = { ...newPortEntry(), local_port: '22' };
    expect(createBody(' homelab ', 'auto', [e])).toEqual({ tunnel_name: 'homelab', port_relation: [{ protocol: 'tcp', local_ip: '127.0.0.1', local_port: 22 }] });
    expect(createBody('x', '101', [e]).node_id).toBe(101);
  });
});
