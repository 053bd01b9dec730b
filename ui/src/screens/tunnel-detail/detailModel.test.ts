import { afterEach, describe, expect, it, vi } from 'vitest';
import { groupNodes, type NodeView, type PortView } from '../../lib/views';
import {
  chainTones,
  clockText,
  compactCount,
  connsSummary,
  filterPorts,
  formatElapsed,
  headerAction,
  headerPortsText,
  latencyText,
  livePorts,
  probeLatency,
  proxyStatesFor,
  publicAddressAction,
  trafficSummary,
} from './detailModel';

const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

describe('loader shaping', () => {
  it('sorts traffic by time, sums it and takes the last as today; bad totals count 0', () => {
    const t = trafficSummary([
      { time: 3, total: 30 },
      { time: 1, total: 10 },
      { time: 2, total: 'x' },
      null,
    ]);
    expect(t).toEqual({ series: [10, 0, 30], total: 40, today: 30 });
  });
  it('gives zeros for a missing list', () => {
    expect(trafficSummary(null)).toEqual({ series: [], total: 0, today: 0 });
    expect(connsSummary(undefined)).toEqual({ series: [], latest: 0 });
  });
  it('sorts connections by time stamp and takes the last', () => {
    expect(connsSummary([{ time_stamp: 20, connections: 4 }, { time_stamp: 10, connections: 9 }])).toEqual({ series: [9, 4], latest: 4 });
  });
});

describe('figures', () => {
  it.each([
    [0, '0', ''],
    [-3, '0', ''],
    [Number.NaN, '0', ''],
    [Infinity, '0', ''],
    [999, '999', ''],
    [1000, '1K', '1,000'],
    [12345, '12.3K', '12,345'],
    [3_400_000, '3.4M', '3,400,000'],
  ])('%s connections show %s', (n, text, tooltip) => {
    expect(compactCount(n, 'en')).toEqual({ text, tooltip });
  });

  it.each([
    [null, '00:00:00'],
    [0, '00:00:00'],
    [-5000, '00:00:00'],
    [59 * MIN + 7000, '00:59:07'],
    [DAY + 2 * HOUR + 3 * MIN + 59_000, '1天 02:03'],
    [23 * HOUR + 59 * MIN + 59_999, '23:59:59'],
  ])('elapsed %s shows %s', (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });

  it('the clock runs from the start time while online and shows zeros otherwise', () => {
    vi.useFakeTimers();
    try {
      vi.setSystemTime(1_000_000);
      const start = Date.now();
      vi.advanceTimersByTime(61_000);
      expect(clockText(true, start, Date.now())).toBe('00:01:01');
      expect(clockText(false, start, Date.now())).toBe('00:00:00');
      expect(clockText(true, null, Date.now())).toBe('00:00:00');
      // A start time in the future (clock skew) is not a negative duration.
      expect(clockText(true, Date.now() + 5000, Date.now())).toBe('00:00:00');
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    [false, 12, '—'],
    [true, undefined, '—'],
    [true, null, 'N/A'],
    [true, 23, '23 ms'],
  ] as const)('latency online=%s value=%s shows %s', (online, ms, text) => {
    expect(latencyText(online, ms)).toBe(text);
  });
});

describe('chain tones', () => {
  it.each([
    ['connected', false, ['on', '活跃'], ['on', '在线'], ['on', '可达'], 'on', 'on'],
    ['connecting', false, ['connecting', '连接'], ['connecting', '连接'], ['off', '待连'], 'connecting', 'off'],
    ['errored', false, ['connecting', '重连'], ['fault', '故障'], ['off', '中断'], 'fault', 'off'],
    ['otherDevice', false, ['off', '离线'], ['off', '未连'], ['off', '不达'], 'off', 'off'],
    ['stopped', false, ['off', '离线'], ['off', '未连'], ['off', '不达'], 'off', 'off'],
    ['banned', false, ['off', '离线'], ['off', '未连'], ['off', '不达'], 'off', 'off'],
    ['errored', true, ['fault', '故障'], ['off', '未连'], ['off', '中断'], 'off', 'off'],
    ['connected', true, ['fault', '故障'], ['off', '未连'], ['off', '中断'], 'off', 'off'],
  ] as const)('%s, core fault %s', (status, fault, local, node, pub, link1, link2) => {
    const c = chainTones(status, fault);
    expect([[c.local.tone, c.local.label], [c.node.tone, c.node.label], [c.pub.tone, c.pub.label], c.link1, c.link2]).toEqual([
      local,
      node,
      pub,
      link1,
      link2,
    ]);
  });
});

describe('header', () => {
  it.each([
    ['locked, agent running', true, false, 'running', 'banned', 'none', undefined],
    ['running', false, false, 'running', 'connected', 'stop', '隧道停止'],
    ['starting', false, false, 'starting', 'connecting', 'stop', '隧道停止'],
    ['errored after a normal start', false, false, 'errored', 'errored', 'stop', '停止重连'],
    ['launch fault: start again, no stop', false, true, 'errored', 'errored', 'start', '隧道启动'],
    ['other device', false, false, 'stopped', 'otherDevice', 'otherDevice', '其他设备运行中'],
    ['stopped', false, false, 'stopped', 'stopped', 'start', '隧道启动'],
    ['never run here', false, false, undefined, 'stopped', 'start', '隧道启动'],
  ] as const)('%s', (_n, locked, fault, phase, status, kind, label) => {
    const a = headerAction(locked, fault, phase, status);
    expect([a.kind, 'label' in a ? a.label : undefined]).toEqual([kind, label]);
  });

  it.each([
    [true, false, 0, ' · 3 条映射（2 在线）'],
    [true, false, 2, ' · 3 条映射（2 在线） · 2 个本地服务未响应'],
    [false, true, 0, ' · 端口映射已停止转发 · 共 3 条映射'],
    [false, false, 0, ' · 共 3 条映射'],
    [false, false, 1, ' · 共 3 条映射'],
  ])('ports text online=%s locked=%s unanswered=%s', (online, locked, unanswered, text) => {
    expect(headerPortsText(online, locked, [{ online: true }, { online: true }, { online: false }], unanswered)).toBe(text);
  });
});

const port = (p: Partial<PortView>): PortView => ({
  id: 1,
  name: 'web',
  proto: 'TCP',
  localIp: '127.0.0.1',
  localPort: 80,
  remotePort: 27001,
  local: '127.0.0.1:80',
  remote: '1.2.3.4:27001',
  online: false,
  domain: '',
  proxyName: '',
  ...p,
});

describe('ports', () => {
  it('takes proxy states only while running, with event values over the answer', () => {
    expect(proxyStatesFor('starting', { a: true }, { b: true })).toEqual({});
    expect(proxyStatesFor('running', { a: false }, { a: true, b: true })).toEqual({ a: false, b: true });
    expect(proxyStatesFor('running', null, null)).toEqual({});
  });

  it('a port is online when the tunnel is and its proxy is up, else by its own flag', () => {
    const maps = [
      port({ id: 1, proxyName: 'web', online: true }),
      port({ id: 2, proxyName: 'ssh', online: false }),
      port({ id: 3, proxyName: 'nas', online: true }),
      port({ id: 4, proxyName: '', online: true }),
    ];
    const proxies = { web: false, ssh: true };
    expect(livePorts(maps, true, proxies).map((p) => p.online)).toEqual([false, true, true, true]);
    expect(livePorts(maps, false, proxies).map((p) => p.online)).toEqual([false, false, false, false]);
  });

  it('searches name, local and remote case-insensitively', () => {
    const ports = [port({ id: 1, name: 'Emby' }), port({ id: 2, name: 'ssh', local: '10.0.0.2:22', remote: 'dev.MyHome.cn' })];
    expect(filterPorts(ports, 'emb').map((p) => p.id)).toEqual([1]);
    expect(filterPorts(ports, 'myhome').map((p) => p.id)).toEqual([2]);
    expect(filterPorts(ports, '10.0.0.2:22').map((p) => p.id)).toEqual([2]);
    expect(filterPorts(ports, '').map((p) => p.id)).toEqual([1, 2]);
  });

  it.each([
    ['https port with a domain opens it', { proto: 'HTTPS', domain: 'nas.example.com', remote: 'nas.example.com' }, { kind: 'open', url: 'https://nas.example.com' }],
    ['tcp port with an address copies it', { proto: 'TCP', domain: '', remote: '1.2.3.4:27001' }, { kind: 'copy', text: '1.2.3.4:27001' }],
    ['tcp port without address has nothing', { proto: 'TCP', domain: '', remote: '—' }, { kind: 'none' }],
  ])('%s', (_n, p, action) => {
    expect(publicAddressAction(p)).toEqual(action);
  });
});

describe('latency probe', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  function fakePings(answers: (number | null | Error)[]) {
    const calledAt: number[] = [];
    let i = 0;
    const ping = () => {
      calledAt.push(Date.now());
      const a = answers[i++];
      return a instanceof Error ? Promise.reject(a) : Promise.resolve(a);
    };
    return { ping, calledAt };
  }

  it('pings five times 150 ms apart and keeps the smallest answer; failures count as no answer', async () => {
    vi.useFakeTimers({ now: 0 });
    const { ping, calledAt } = fakePings([40, new Error('x'), 31, null, 35]);
    const results: (number | null)[] = [];
    probeLatency(ping, (v) => results.push(v));
    await vi.advanceTimersByTimeAsync(599);
    expect(calledAt).toEqual([0, 150, 300, 450]);
    expect(results).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calledAt).toEqual([0, 150, 300, 450, 600]);
    expect(results).toEqual([31]);
  });

  it('gives no answer when all five fail', async () => {
    vi.useFakeTimers({ now: 0 });
    const { ping } = fakePings([null, new Error('a'), null, new Error('b'), null]);
    const results: (number | null)[] = [];
    probeLatency(ping, (v) => results.push(v));
    await vi.advanceTimersByTimeAsync(1000);
    expect(results).toEqual([null]);
  });

  it('cancelling stops the pending pings and drops the result', async () => {
    vi.useFakeTimers({ now: 0 });
    const { ping, calledAt } = fakePings([10, 10, 10, 10, 10]);
    const results: (number | null)[] = [];
    const cancel = probeLatency(ping, (v) => results.push(v));
    await vi.advanceTimersByTimeAsync(200);
    cancel();
    await vi.advanceTimersByTimeAsync(1000);
    expect(calledAt).toEqual([0, 150]);
    expect(results).toEqual([]);
  });
});

describe('settings rules', () => {
  const node = (n: Partial<NodeView>): NodeView => ({
    nodeID: 1,
    name: '',
    area: '',
    netType: '',
    online: true,
    onlineCount: 0,
    tier: 'Flex',
    load: null,
    startPort: undefined,
    endPort: undefined,
    disabledUdp: false,
    ...n,
  });

  it('groups kept nodes by area in first-seen order', () => {
    const nodes = [
      node({ nodeID: 1, name: '上海电信', area: '华东', netType: '电信' }),
      node({ nodeID: 2, name: '广州移动', area: '华南', netType: '移动' }),
      node({ nodeID: 3, name: '杭州 BGP', area: '华东', netType: 'BGP' }),
    ];
    expect(groupNodes(nodes, '').map((g) => [g.area, g.nodes.map((n) => n.nodeID)])).toEqual([
      ['华东', [1, 3]],
      ['华南', [2]],
    ]);
    expect(groupNodes(nodes, ' bgp ').map((g) => [g.area, g.nodes.map((n) => n.nodeID)])).toEqual([['华东', [3]]]);
    expect(groupNodes(nodes, '华南').map((g) => g.area)).toEqual(['华南']);
    expect(groupNodes(nodes, 'nowhere')).toEqual([]);
  });
});
