// The seed account: what a freshly reset service holds.

export const SEED_SECRET_KEY = "nvk_dev_0123456789abcdef0123456789abcdef";
export const SEED_USER_ID = 10001;

const GiB = 1024 ** 3;
const DAY = 86_400_000;

export interface NodeRec {
  nodeID: number;
  name: string;
  area: string;
  location: string;
  net_type: string;
  status: number; // 1 online, 0 offline, -1 hidden
  online_count: number;
  tun_max: number;
  plan_level: string;
  start_port: number;
  end_port: number;
  disabled_udp: boolean;
  remote_ip: string;
}

export interface PortRec {
  id: number;
  protocol: "tcp" | "udp" | "http" | "https";
  local_ip: string;
  local_port: number;
  remote_port: number; // 0 for http/https
  remark: string;
  sub_domain: string;
  domain_id: number;
  http_user: string;
  http_pass: string;
  origin_protocol: "http" | "https";
  crt_path: string;
  key_path: string;
}

export interface TunnelRec {
  tunnel_id: number;
  name: string;
  node_id: number;
  status: number; // stored: 0 offline, 3 locked, -1 deleted; 1 is derived from live sessions
  banned_reason: string;
  token: string;
  created_time: number;
  ports: PortRec[];
  // Set by the test controls: held online by a device that is not this one.
  elsewhere: { client_os: string; created_time: number } | null;
}

export interface DomainRec {
  id: number;
  domain: string;
  note: string;
  type: number; // 2 system, 1 own
  created_time: number;
}

export interface ProductRec {
  id: number;
  name: string;
  type: number; // 2 plan, 3 traffic pack
  plan_level: number;
  level_name: string;
  traffic: number; // GB
  bandwidth: number;
  tunnel_limit: number;
  tunnel_peer_port_limit: number;
  simple_desc: string;
  tag: string[];
  monthly_fee: number;
  monthly_fee_discount: number;
  quarterly_fee: number;
  semiannual_fee: number;
  annual_fee: number;
}

export interface UserRec {
  id: number;
  username: string;
  personal_info: {
    phone_number: string;
    email: string;
    real_name: string;
    auth_status: number;
    check_in_status: number;
  };
  plan_info: {
    plan_id: number;
    plan_name: string;
    plan_status: number;
    expire_date: number;
    used_traffic: number;
    plan_traffic: number;
    addon_traffic: number;
    bandwidth: number;
    tunnel_limit: number;
    tunnel_peer_port_limit: number;
  } | null;
}

export interface GiftCardRec {
  card_number: string;
  card_type_name: string;
  used: boolean;
  grants: { plan_id: number; days: number } | { traffic_gb: number };
}

export interface NoticeRec {
  id: number;
  title: string;
  content: string;
  created_time: number;
}

export interface Seed {
  user: UserRec;
  nodes: NodeRec[];
  tunnels: TunnelRec[];
  domains: DomainRec[];
  products: ProductRec[];
  giftCards: GiftCardRec[];
  notices: NoticeRec[];
}

function product(p: Partial<ProductRec> & Pick<ProductRec, "id" | "name" | "type">): ProductRec {
  const fee = p.monthly_fee ?? 0;
  return {
    plan_level: 0, level_name: "", traffic: 0, bandwidth: 0, tunnel_limit: 0,
    tunnel_peer_port_limit: 0, simple_desc: "", tag: [], monthly_fee: fee, monthly_fee_discount: 0,
    quarterly_fee: Math.round(fee * 3 * 0.95 * 100) / 100,
    semiannual_fee: Math.round(fee * 6 * 0.9 * 100) / 100,
    annual_fee: Math.round(fee * 12 * 0.8 * 100) / 100,
    ...p,
  };
}

function port(p: Partial<PortRec> & Pick<PortRec, "id" | "protocol" | "local_port">): PortRec {
  return {
    local_ip: "127.0.0.1", remote_port: 0, remark: "", sub_domain: "", domain_id: 0,
    http_user: "", http_pass: "", origin_protocol: "http", crt_path: "", key_path: "", ...p,
  };
}

/** Remote TCP/UDP ports live in 27000–27999 so the stand-in agent can listen on them locally. */
export function makeSeed(now: number): Seed {
  const nodes: NodeRec[] = [
    { nodeID: 101, name: "上海电信 1 号", area: "华东", location: "上海", net_type: "电信", status: 1, online_count: 38, tun_max: 200, plan_level: "Flex", start_port: 27000, end_port: 27149, disabled_udp: false, remote_ip: "127.0.0.1" },
    { nodeID: 102, name: "杭州 BGP", area: "华东", location: "杭州", net_type: "BGP", status: 1, online_count: 120, tun_max: 150, plan_level: "Pro", start_port: 27150, end_port: 27299, disabled_udp: false, remote_ip: "127.0.0.1" },
    { nodeID: 201, name: "广州移动", area: "华南", location: "广州", net_type: "移动", status: 1, online_count: 12, tun_max: 0, plan_level: "Flex", start_port: 27300, end_port: 27449, disabled_udp: false, remote_ip: "127.0.0.1" },
    { nodeID: 202, name: "深圳联通", area: "华南", location: "深圳", net_type: "联通", status: 0, online_count: 0, tun_max: 100, plan_level: "Pro", start_port: 27450, end_port: 27599, disabled_udp: false, remote_ip: "127.0.0.1" },
    { nodeID: 301, name: "北京多线", area: "华北", location: "北京", net_type: "多线", status: 1, online_count: 64, tun_max: 300, plan_level: "Pro", start_port: 27600, end_port: 27749, disabled_udp: true, remote_ip: "127.0.0.1" },
    { nodeID: 401, name: "香港 CN2", area: "港澳台", location: "香港", net_type: "CN2", status: 1, online_count: 5, tun_max: 80, plan_level: "Ultra", start_port: 27750, end_port: 27899, disabled_udp: false, remote_ip: "127.0.0.1" },
    { nodeID: 901, name: "旧机房（下线）", area: "华东", location: "苏州", net_type: "电信", status: -1, online_count: 0, tun_max: 50, plan_level: "Flex", start_port: 27900, end_port: 27999, disabled_udp: false, remote_ip: "127.0.0.1" },
  ];

  const tunnels: TunnelRec[] = [
    {
      tunnel_id: 1001, name: "家里NAS", node_id: 101, status: 0, banned_reason: "", token: "nvt_1001_5f1c9a7e2b", created_time: now - 40 * DAY, elsewhere: null,
      ports: [
        port({ id: 2001, protocol: "tcp", local_port: 5000, remote_port: 27001, remark: "群晖 DSM" }),
        port({ id: 2002, protocol: "https", local_port: 5001, sub_domain: "nas", domain_id: 1, origin_protocol: "https", remark: "DSM HTTPS" }),
      ],
    },
    {
      tunnel_id: 1002, name: "远程桌面", node_id: 102, status: 0, banned_reason: "", token: "nvt_1002_a83d0c41f6", created_time: now - 25 * DAY, elsewhere: null,
      ports: [
        port({ id: 2003, protocol: "tcp", local_port: 3389, remote_port: 27151, remark: "RDP" }),
        port({ id: 2004, protocol: "udp", local_port: 3389, remote_port: 27152, remark: "RDP UDP" }),
      ],
    },
    {
      tunnel_id: 1003, name: "开发机", node_id: 201, status: 0, banned_reason: "", token: "nvt_1003_0b9e77d2c5", created_time: now - 12 * DAY, elsewhere: null,
      ports: [
        port({ id: 2005, protocol: "tcp", local_port: 22, remote_port: 27301, remark: "SSH" }),
        port({ id: 2006, protocol: "http", local_port: 8080, sub_domain: "dev", domain_id: 3, http_user: "admin", http_pass: "devpass" }),
      ],
    },
    {
      tunnel_id: 1004, name: "游戏服", node_id: 301, status: 0, banned_reason: "", token: "nvt_1004_c4e2f19a80", created_time: now - 5 * DAY, elsewhere: null,
      ports: [port({ id: 2007, protocol: "tcp", local_port: 25565, remote_port: 27601, remark: "MC 服务器" })],
    },
    {
      tunnel_id: 1005, name: "违规测试", node_id: 101, status: 3, token: "nvt_1005_77aa0e3d19", created_time: now - 60 * DAY, elsewhere: null,
      banned_reason: "该隧道涉嫌传播违规内容，已被封禁。如有疑问请联系客服。",
      ports: [port({ id: 2008, protocol: "tcp", local_port: 8888, remote_port: 27010 })],
    },
    {
      tunnel_id: 1006, name: "旧隧道", node_id: 101, status: -1, banned_reason: "", token: "nvt_1006_3d5b8e6a22", created_time: now - 90 * DAY, elsewhere: null,
      ports: [port({ id: 2009, protocol: "tcp", local_port: 80, remote_port: 27011 })],
    },
  ];

  const domains: DomainRec[] = [
    { id: 1, domain: "tun.norvane.localhost", note: "系统域名", type: 2, created_time: now - 300 * DAY },
    { id: 2, domain: "edge.norvane.localhost", note: "", type: 2, created_time: now - 200 * DAY },
    { id: 3, domain: "myhome.cn", note: "家用", type: 1, created_time: now - 30 * DAY },
    { id: 4, domain: "example-lab.com", note: "", type: 1, created_time: now - 3 * DAY },
  ];

  const products: ProductRec[] = [
    product({ id: 1, name: "Flex 入门版", type: 2, plan_level: 1, level_name: "Flex", traffic: 100, bandwidth: 10, tunnel_limit: 3, tunnel_peer_port_limit: 5, simple_desc: "轻量穿透，适合个人尝鲜", tag: ["入门"], monthly_fee: 9.9 }),
    product({ id: 2, name: "Flex 畅享版", type: 2, plan_level: 1, level_name: "Flex", traffic: 300, bandwidth: 20, tunnel_limit: 5, tunnel_peer_port_limit: 8, simple_desc: "更多流量与隧道", monthly_fee: 18, monthly_fee_discount: 15 }),
    product({ id: 3, name: "Pro 进阶版", type: 2, plan_level: 2, level_name: "Pro", traffic: 1024, bandwidth: 50, tunnel_limit: 10, tunnel_peer_port_limit: 10, simple_desc: "家庭 NAS 与远程办公首选", tag: ["热门"], monthly_fee: 39, monthly_fee_discount: 29 }),
    product({ id: 4, name: "Pro 专业版", type: 2, plan_level: 2, level_name: "Pro", traffic: 2048, bandwidth: 100, tunnel_limit: 20, tunnel_peer_port_limit: 20, simple_desc: "工作室与小团队", monthly_fee: 59 }),
    product({ id: 5, name: "Ultra 旗舰版", type: 2, plan_level: 3, level_name: "Ultra", traffic: 5120, bandwidth: 200, tunnel_limit: 50, tunnel_peer_port_limit: 30, simple_desc: "全部节点，最高带宽", tag: ["旗舰"], monthly_fee: 129, monthly_fee_discount: 99 }),
    product({ id: 11, name: "流量包 100G", type: 3, traffic: 100, tag: ["入门"], monthly_fee: 10 }),
    product({ id: 12, name: "流量包 500G", type: 3, traffic: 500, tag: ["超值"], monthly_fee: 30 }),
    product({ id: 13, name: "流量包 1T", type: 3, traffic: 1024, monthly_fee: 68, monthly_fee_discount: 60 }),
  ];

  const user: UserRec = {
    id: SEED_USER_ID,
    username: "dev_norvane",
    personal_info: { phone_number: "138****6688", email: "dev@norvane.localhost", real_name: "张*", auth_status: 1, check_in_status: 0 },
    plan_info: {
      plan_id: 3, plan_name: "Pro 进阶版", plan_status: 1, expire_date: now + 23 * DAY,
      used_traffic: 312 * GiB, plan_traffic: 1024 * GiB, addon_traffic: 100 * GiB,
      bandwidth: 50, tunnel_limit: 10, tunnel_peer_port_limit: 10,
    },
  };

  const giftCards: GiftCardRec[] = [
    { card_number: "NVGIFT-PRO-30D", card_type_name: "Pro 进阶版 30 天", used: false, grants: { plan_id: 3, days: 30 } },
    { card_number: "NVGIFT-TRAFFIC-100G", card_type_name: "100 GB 流量包", used: false, grants: { traffic_gb: 100 } },
    { card_number: "NVGIFT-USED-0001", card_type_name: "Flex 入门版 30 天", used: true, grants: { plan_id: 1, days: 30 } },
  ];

  const notices: NoticeRec[] = [
    { id: 31, title: "系统维护", content: "深圳联通节点将于本周六 02:00–04:00 维护，期间该节点隧道将短暂离线。", created_time: now - 1 * DAY },
    { id: 30, title: "新节点上线", content: "香港 CN2 节点已上线，Ultra 套餐用户可直接使用。", created_time: now - 6 * DAY },
    { id: 29, title: "活动", content: "每日签到可领取流量奖励，连续签到奖励更多。", created_time: now - 14 * DAY },
  ];

  // An untitled notice listed out of order: readers sort by id and name the kind themselves.
  notices.push({ id: 32, title: "", content: "桌面端新版已发布：首页新增实时链路与消息中心。", created_time: now - 2 * 3_600_000 });

  return { user, nodes, tunnels, domains, products, giftCards, notices };
}
