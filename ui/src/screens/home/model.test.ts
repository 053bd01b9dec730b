import { describe, expect, it } from 'vitest';
import { trafficBudget } from '../../lib/format';
import {
  accountView,
  announcementRows,
  badgeText,
  budgetView,
  checkInOutcome,
  connectedNodes,
  runningTunnelIds,
  figureParts,
  filterNodes,
  headerSubtitle,
  linkChips,
  markAllRead,
  markRead,
  nodeCardY,
  nodeRows,
  pagerView,
  parseReadIds,
  planView,
  pruneReadIds,
  ringTone,
  trafficView,
  tunnelRows,
  turnPage,
  unreadOf,
  type HomeNode,
  type HomeTunnel,
} from './model';

const GiB = 1024 ** 3;
const DAY = 86400000;
// 2026-03-10 09:30 local time: "上午好".
const NOW = new Date(2026, 2, 10, 9, 30).getTime();

describe('account and plan', () => {
  it('maps a user with a plan', () => {
    const user = {
      personal_info: { phone_number: '138****6688', check_in_status: 1 },
      plan_info: { plan_name: 'Pro 进阶版', expire_date: NOW + 2.5 * DAY, plan_traffic: 100 * GiB, addon_traffic: 0, used_traffic: 25 * GiB },
    };
    expect(accountView(user, NOW)).toEqual({ greeting: '上午好，138****6688', checkedIn: true });
    expect(planView(user, NOW)).toMatchObject({ hasPlan: true, tier: 'Pro', label: 'Pro 进阶版', daysLeft: 3 });
    expect(planView(user, NOW).expiryText).toBe('2026-03-12 21:30 到期');
    expect(budgetView(user)).toMatchObject({ pct: 75, level: 'ok', remain: 75 * GiB });
  });

  it.each([
    ['no plan_info', { personal_info: { check_in_status: 0 } }],
    ['plan_info with expire_date 0', { plan_info: { plan_name: 'Ultra', expire_date: 0 } }],
    ['no user record (failed request)', null],
  ])('%s: Flex, 未订阅套餐, 未订阅, 0 days, empty budget', (_name, user) => {
    expect(planView(user, NOW)).toMatchObject({ hasPlan: false, tier: 'Flex', label: '未订阅套餐', expiryText: '未订阅', daysLeft: 0 });
    expect(accountView(user, NOW)).toEqual({ greeting: '上午好，用户', checkedIn: false });
  });

  it('a user without plan_info has a zero budget at level ok', () => {
    expect(budgetView({})).toEqual({ used: 0, total: 0, remain: 0, pct: 0, level: 'ok' });
  });

  it.each([
    [4, 'red'],
    [10, 'amber'],
    [20, 'blue'],
    [0, 'red'],
  ] as const)('remaining %i %% of the budget draws the ring %s', (left, tone) => {
    const b = trafficBudget({ plan_traffic: 100 * GiB, used_traffic: (100 - left) * GiB });
    expect(ringTone(b.level)).toBe(tone);
  });
});

describe('traffic', () => {
  it('buckets the week; a failed request gives a flat two-point sparkline', () => {
    const records = [
      { date: '2026-03-10', traffic: 2 * GiB },
      { date: '2026-03-04', traffic: GiB },
      { date: '2026-03-01', traffic: 9 * GiB },
    ];
    expect(trafficView(records, NOW)).toEqual({ spark: [GiB, 0, 0, 0, 0, 0, 2 * GiB], today: 2 * GiB, week: 3 * GiB });
    expect(trafficView(null, NOW)).toEqual({ spark: [0, 0], today: 0, week: 0 });
  });

  it.each([
    [0, 0, 'B', 0],
    [512, 512, 'B', 0],
    [1.5 * GiB, 1.5, 'GB', 1],
    [150 * 1024 ** 2, 150, 'MB', 0],
  ])('figure for %d bytes counts to %d %s with %i decimals', (bytes, value, unit, decimals) => {
    expect(figureParts(bytes)).toEqual({ value, unit, decimals });
  });
});

const nodeView = (levels: Record<string, Record<string, object[]>>) => ({
  node_list: Object.entries(levels).map(([level_name, cities]) => ({
    level_name,
    area_data: Object.entries(cities).map(([location, node_item]) => ({ location, node_item })),
  })),
});

describe('nodes', () => {
  it('flattens levels and cities, drops hidden nodes, caps the load and orders the rows', () => {
    const rows = nodeRows(
      nodeView({
        Flex: {
          上海: [
            { node_name: 'sh-busy', net_type: '电信', status: 1, online_count: 90, tun_max: 100 },
            { node_name: 'sh-idle', net_type: '电信', status: 1, online_count: 10, tun_max: 100 },
          ],
          苏州: [{ node_name: 'hidden', status: -1 }],
        },
        Pro: { 杭州: [{ node_name: 'hz-pro', net_type: 'BGP', status: 1, online_count: 500, tun_max: 100 }] },
        Ultra: {
          香港: [
            { node_name: 'hk-down', status: 3, online_count: 1, tun_max: 10 },
            { node_name: 'hk-off', status: 0, online_count: 0, tun_max: 0 },
            { node_name: 'hk-ultra', status: 1, online_count: 5, tun_max: 0 },
          ],
        },
      }),
    );
    expect(rows.map((n) => [n.name, n.level, n.city, n.load, n.online])).toEqual([
      ['hk-ultra', 'Ultra', '香港', 0, true],
      ['hz-pro', 'Pro', '杭州', 1, true],
      ['sh-idle', 'Flex', '上海', 0.1, true],
      ['sh-busy', 'Flex', '上海', 0.9, true],
      ['hk-off', 'Ultra', '香港', 0, false],
      ['hk-down', 'Ultra', '香港', 0.1, false],
    ]);
  });

  it.each([null, {}, { node_list: 'x' }, { node_list: [{ area_data: [{ node_item: null }] }] }])('malformed answer %j gives no rows', (d) => {
    expect(nodeRows(d)).toEqual([]);
  });

  const nodes = nodeRows(
    nodeView({
      'Pro 专线': { 杭州: [{ node_name: '杭州 BGP', net_type: 'BGP', status: 1 }] },
      Flex: { 广州: [{ node_name: '广州一号', net_type: '移动', status: 1 }] },
    }),
  );
  it.each([
    ['', ['杭州 BGP', '广州一号']],
    ['bgp', ['杭州 BGP']],
    ['广州', ['广州一号']],
    ['移动', ['广州一号']],
    ['pro', ['杭州 BGP']],
    ['  FLEX ', ['广州一号']],
    ['成都', []],
  ])('search %j finds %j', (q, names) => {
    expect(filterNodes(nodes, q).map((n) => n.name)).toEqual(names);
  });
});

describe('tunnels and announcements', () => {
  it('maps tunnels, skipping deleted ones, with fallbacks for absent parts', () => {
    const rows = tunnelRows([
      {
        tunnel_id: 7,
        name: 'nas',
        status: 1,
        node_info: { name: '上海', remote_ip: '1.2.3.4' },
        proxy_info: [{ protocol: 'udp', local_ip: '127.0.0.1', local_port: 53, remote_port: 27001 }, { protocol: 'http' }],
      },
      { tunnel_id: 8, name: 'gone', status: -1 },
      { tunnel_id: 9, name: 'bare', status: 3, proxy_info: [{ protocol: 'http', local_ip: '127.0.0.1', local_port: 80, remote_port: 0 }] },
      { tunnel_id: 10, name: 'empty', status: 0, proxy_info: null },
    ]);
    expect(rows).toEqual([
      { id: '7', name: 'nas', node: '上海', protocol: 'UDP', online: true, locked: false, local: '127.0.0.1:53', remote: '1.2.3.4:27001' },
      { id: '9', name: 'bare', node: '—', protocol: 'HTTP', online: false, locked: true, local: '127.0.0.1:80', remote: '—' },
      { id: '10', name: 'empty', node: '—', protocol: 'TCP', online: false, locked: false, local: '—', remote: '—' },
    ]);
    expect(tunnelRows({ not: 'a list' })).toEqual([]);
  });

  it('lists announcements newest first, kind defaulting to 通知', () => {
    const rows = announcementRows({
      page_info: { notice: [{ id: 9, title: '活动', content: 'a' }, { id: 31, title: '', content: 'b' }, { id: 10, content: 'c' }, { title: 'no id' }] },
    });
    expect(rows).toEqual([
      { id: 31, kind: '通知', body: 'b' },
      { id: 10, kind: '通知', body: 'c' },
      { id: 9, kind: '活动', body: 'a' },
    ]);
    expect(announcementRows(null)).toEqual([]);
  });
});

const node = (name: string, city: string, online = true): HomeNode => ({
  name, level: 'Flex', city, carrier: '电信', status: online ? 1 : 0, online, load: 0, onlineCount: 0,
});
const tunnel = (id: string, nodeName: string, extra: Partial<HomeTunnel> = {}): HomeTunnel => ({
  id, name: id, node: nodeName, protocol: 'TCP', online: false, locked: false, local: '—', remote: '—', ...extra,
});

describe('live link', () => {
  const nodes = [node('a', '上海'), node('b', '上海'), node('c', '广州'), node('d', '北京', false)];

  it('connects the nodes of running tunnels: live status first, the service flag without an entry', () => {
    const tunnels = [
      tunnel('1', 'a'),
      tunnel('2', 'b', { online: true }),
      tunnel('3', 'c', { online: true }),
      tunnel('4', 'd', { locked: true }),
    ];
    const live = { '1': 'running', '3': 'stopped', '4': 'running' };
    expect(connectedNodes(nodes, tunnels, live).map((n) => n.name)).toEqual(['a', 'b']);
    expect(connectedNodes(nodes, tunnels, {}).map((n) => n.name)).toEqual(['b', 'c']);
    // Only what this machine runs is probed: not a tunnel online elsewhere, not a banned one.
    expect(runningTunnelIds(tunnels, live)).toEqual(['1']);
  });

  it('header and chips count online nodes, their cities and service-online tunnels', () => {
    const tunnels = [tunnel('1', 'a', { online: true }), tunnel('2', 'b')];
    expect(headerSubtitle(tunnels, nodes)).toBe('3 个节点在线 · 覆盖 2 城');
    expect(headerSubtitle([], nodes)).toBe('尚未建立穿透 · 在「隧道」页新建隧道开始穿透');
    expect(linkChips(tunnels, nodes).map((c) => c.value)).toEqual(['3 / 4', '2', '1 / 2']);
    expect(linkChips([], []).map((c) => c.value)).toEqual(['0 / 0', '0', '0 / 0']);
  });

  it.each([
    ['nothing connected', 0, 0, { page: 0, pages: 1, shown: [], range: null, canPage: false }],
    ['one page', 3, 0, { page: 0, pages: 1, shown: [0, 1, 2], range: { first: 1, last: 3, total: 3 }, canPage: false }],
    ['four nodes, first page', 4, 0, { page: 0, pages: 2, shown: [0, 1, 2], range: { first: 1, last: 3, total: 4 }, canPage: true }],
    ['four nodes, second page', 4, 1, { page: 1, pages: 2, shown: [3], range: { first: 4, last: 4, total: 4 }, canPage: true }],
    ['pages shrank below the index', 2, 1, { page: 0, pages: 1, shown: [0, 1], range: { first: 1, last: 2, total: 2 }, canPage: false }],
  ])('pager: %s', (_n, total, page, expected) => {
    expect(pagerView(total, page)).toEqual(expected);
  });

  it.each([
    [1, 2, 1, 0],
    [0, 2, -1, 1],
    [0, 3, 1, 1],
    [0, 1, 1, 0],
  ] as const)('turning from page %i of %i by %i wraps to %i', (page, pages, step, to) => {
    expect(turnPage(page, pages, step)).toBe(to);
  });

  it.each([
    [0, 1, 112],
    [0, 2, 66],
    [1, 2, 158],
    [0, 3, 50.666666666666664],
    [2, 3, 173.33333333333334],
  ])('node %i of %i sits at height %d', (i, count, y) => {
    expect(nodeCardY(i, count)).toBeCloseTo(y, 6);
  });
});

describe('announcement read state', () => {
  const anns = [
    { id: 31, kind: '系统维护', body: '' },
    { id: 30, kind: '新节点上线', body: '' },
  ];

  it.each([
    [null, []],
    ['', []],
    ['not json', []],
    ['{"a":1}', []],
    ['[31,"30",null,{}]', [31, '30']],
  ])('stored %j reads as %j', (stored, ids) => {
    expect(parseReadIds(stored)).toEqual(ids);
  });

  it('marks one and all read without duplicates; unread and badge follow', () => {
    let read = markRead([], 31);
    expect(markRead(read, 31)).toEqual([31]);
    expect(unreadOf(anns, read).map((a) => a.id)).toEqual([30]);
    read = markAllRead(read, anns);
    expect(read).toEqual([31, 30]);
    expect(unreadOf(anns, read)).toEqual([]);
    // Ids stored as text still count as read.
    expect(unreadOf(anns, ['31'])).toHaveLength(1);
  });

  it.each([
    ['keeps ids still listed', [31, 12], anns, [31]],
    ['an empty list (failed request) prunes nothing', [31, 12], [], [31, 12]],
    ['drops everything the service stopped listing', [1, 2], anns, []],
  ])('pruning %s', (_n, read, list, kept) => {
    expect(pruneReadIds(read, list)).toEqual(kept);
  });

  it.each([
    [0, '0'],
    [99, '99'],
    [100, '99+'],
  ])('badge for %i unread reads %s', (n, t) => {
    expect(badgeText(n)).toBe(t);
  });
});

describe('check-in outcome', () => {
  it.each([
    ['reward', { code: 10000, data: GiB }, true, '签到成功，奖励 1.0 GB 流量'],
    ['no reward', { code: 10000, data: 0 }, true, '签到成功'],
    ['refused with a message', { code: 20002, msg: '今日已签到，明天再来吧' }, false, '今日已签到，明天再来吧'],
    ['refused without a message', { code: 20002, msg: '' }, false, '签到失败'],
    ['request failed', null, false, '签到失败，请稍后重试'],
  ])('%s', (_n, answer, ok, text) => {
    expect(checkInOutcome(answer)).toEqual({ ok, text });
  });
});
