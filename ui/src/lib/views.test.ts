import { describe, expect, it } from 'vitest';
import { tunnelDisplayStatus } from './tunnelStatus';
import { toNodeViews, toTunnelView } from './views';
import { tunnelOnline } from './tunnels';

describe('tunnelDisplayStatus', () => {
  it.each([
    ['locked wins over a running agent', true, false, 'running', 'banned', '已封禁', 'red', false],
    ['running agent', false, false, 'running', 'connected', '已连接', 'green', true],
    ['starting agent', false, true, 'starting', 'connecting', '连接中', 'blue', false],
    ['errored agent', false, true, 'errored', 'errored', '异常', 'red', false],
    ['online elsewhere', false, true, undefined, 'otherDevice', '其他设备', 'amber', false],
    ['stopped agent, service online', false, true, 'stopped', 'otherDevice', '其他设备', 'amber', false],
    ['nothing', false, false, 'stopped', 'stopped', '已停止', 'grey', false],
    ['unknown status', false, false, 'weird', 'stopped', '已停止', 'grey', false],
  ] as const)('%s', (_n, locked, online, local, status, short, color, pulse) => {
    const r = tunnelDisplayStatus(locked, online, local);
    expect([r.status, r.short, r.color, r.pulse]).toEqual([status, short, color, pulse]);
  });
});

describe('view models', () => {
  const now = 1_700_000_000_000;
  it('builds a tunnel view with its ports', () => {
    const v = toTunnelView(
      {
        tunnel_id: 42,
        name: 'nas',
        status: 1,
        node_info: { name: '上海', remote_ip: '1.2.3.4' },
        tun_conns_info: { client_os: 'darwin', created_time: now - 90 * 60_000 },
        proxy_info: [
          { id: 1, local_ip: '127.0.0.1', local_port: 8096, remote_port: 30001 },
          { id: 2, protocol: 'http', local_ip: '127.0.0.1', local_port: 80, domain: 'a.example.com', remark: 'web' },
          { id: 3, protocol: 'tcp', local_ip: '10.0.0.2', local_port: 22 },
        ],
      },
      now,
    );
    expect(v).toMatchObject({ id: '42', node: '上海', os: 'macOS', uptimeText: '01:30', online: true, locked: false });
    expect(v.maps.map((m) => [m.name, m.proto, m.local, m.remote])).toEqual([
      ['tcp:8096', 'TCP', '127.0.0.1:8096', '1.2.3.4:30001'],
      ['web', 'HTTP', '127.0.0.1:80', 'a.example.com'],
      ['tcp:22', 'TCP', '10.0.0.2:22', '—'],
    ]);
    expect(v.protos).toEqual(['TCP', 'HTTP']);
  });
  it('fills absent fields with placeholders', () => {
    const v = toTunnelView({ tunnel_id: 't', status: 3, proxy_info: [{ local_port: 1, remote_port: 2 }] }, now);
    expect(v).toMatchObject({ node: '—', ip: '', os: '—', uptimeText: '—', locked: true, online: false });
    expect(v.maps[0].remote).toBe('—');
  });
  it('a connection start of 0 is no time, not 57 years', () => {
    const v = toTunnelView({ tunnel_id: 1, status: 1, tun_conns_info: { created_time: 0 } }, now);
    expect(v.uptimeText).toBe('—');
  });
  it('flattens nodes, skips hidden ones, leaves load unknown without capacity', () => {
    const nodes = toNodeViews([
      { area: '华东', node_detail: [{ nodeID: 1, status: 1, online_count: 5, tun_max: 10, plan_level: 'pro' }, { nodeID: 2, status: -1 }] },
      { area: '华南', node_detail: [{ nodeID: 3, status: 0, online_count: 30, tun_max: 10 }, { nodeID: 4, status: 1, tun_max: 0 }] },
    ]);
    expect(nodes.map((n) => [n.nodeID, n.area, n.tier, n.load, n.online])).toEqual([
      [1, '华东', 'Pro', 0.5, true],
      [3, '华南', 'Flex', 1, false],
      [4, '华南', 'Flex', null, true],
    ]);
  });
  it.each([
    ['locked', { locked: true, online: true }, 'running', false],
    ['no local status follows the service', { locked: false, online: true }, undefined, true],
    ['local status decides', { locked: false, online: true }, 'stopped', false],
    ['running', { locked: false, online: false }, 'running', true],
  ])('tunnelOnline: %s', (_n, t, s, want) => expect(tunnelOnline(t, s)).toBe(want));
});
