// Sample data for the browser preview (no shell, no service). Shapes follow
// the service's records so screens render exactly as they would for real.
import type { NodeGroup, TunnelRecord, UserRecord } from './types';

const DAY = 86400000;
const now = Date.now();

export const SAMPLE_USER: UserRecord = {
  plan_info: {
    plan_name: 'Pro 月付',
    plan_status: 1,
    expire_date: now + 23 * DAY,
    plan_traffic: 200 * 1024 ** 3,
    addon_traffic: 50 * 1024 ** 3,
    used_traffic: 61.4 * 1024 ** 3,
  },
  personal_info: {
    phone_number: '138****6021',
    avatar: '',
    check_in_status: 0,
    auth_status: 0,
  },
};

export const SAMPLE_TUNNELS: TunnelRecord[] = [
  {
    tunnel_id: 'demo-nas',
    name: '家里的 NAS',
    status: 1,
    node_info: { name: '上海 BGP-02', remote_ip: '203.0.113.18' },
    tun_conns_info: { client_os: 'windows', created_time: now - (26 * 60 + 14) * 60000 },
    proxy_info: [
      { id: 11, protocol: 'http', local_ip: '127.0.0.1', local_port: 5000, domain: 'nas.demo.norvane.cn', remark: 'DSM', status: 1 },
      { id: 12, protocol: 'tcp', local_ip: '127.0.0.1', local_port: 8096, remote_port: 30896, status: 1 },
    ],
  },
  {
    tunnel_id: 'demo-rdp',
    name: '办公室远程桌面',
    status: 0,
    node_info: { name: '广州 电信-01', remote_ip: '198.51.100.7' },
    proxy_info: [{ id: 21, protocol: 'tcp', local_ip: '192.168.1.20', local_port: 3389, remote_port: 33389, remark: '远程桌面', status: 0 }],
  },
  {
    tunnel_id: 'demo-ssh',
    name: '树莓派 SSH',
    status: 3,
    banned_reason: '示例：违反服务条款',
    node_info: { name: '香港 CN2-03', remote_ip: '192.0.2.44' },
    proxy_info: [{ id: 31, protocol: 'tcp', local_ip: '192.168.1.8', local_port: 22, remote_port: 32022, status: 0 }],
  },
];

export const SAMPLE_NODES: NodeGroup[] = [
  {
    area: '华东',
    node_detail: [
      { nodeID: 1, name: '上海 BGP-02', net_type: 'BGP', status: 1, online_count: 412, tun_max: 1000, plan_level: 'Flex', start_port: 30000, end_port: 39999 },
      { nodeID: 2, name: '杭州 电信-01', net_type: '电信', status: 1, online_count: 88, tun_max: 500, plan_level: 'Pro', start_port: 40000, end_port: 44999 },
    ],
  },
  {
    area: '华南',
    node_detail: [
      { nodeID: 3, name: '广州 电信-01', net_type: '电信', status: 1, online_count: 230, tun_max: 0, plan_level: 'Flex', start_port: 30000, end_port: 39999, disabled_udp: true },
      { nodeID: 4, name: '香港 CN2-03', net_type: 'CN2', status: 0, online_count: 0, tun_max: 300, plan_level: 'Ultra', start_port: 20000, end_port: 29999 },
    ],
  },
];
