// Shapes of the service records the UI reads. Every field may be missing:
// the UI treats absent values as empty rather than trusting the service.

export interface PlanInfo {
  plan_name?: string;
  plan_status?: number;
  expire_date?: number;
  plan_traffic?: number;
  addon_traffic?: number;
  used_traffic?: number;
}

export interface PersonalInfo {
  phone_number?: string;
  avatar?: string;
  check_in_status?: number;
  auth_status?: number;
}

export interface UserRecord {
  plan_info?: PlanInfo | null;
  personal_info?: PersonalInfo | null;
  [key: string]: unknown;
}

export interface PortRecord {
  id?: number | string;
  protocol?: string;
  local_ip?: string;
  local_port?: number | string;
  remote_port?: number | string;
  remark?: string;
  domain?: string;
  proxy_name?: string;
  status?: number;
}

export interface TunnelRecord {
  tunnel_id: string | number;
  name?: string;
  status?: number;
  banned_reason?: string | null;
  node_info?: { name?: string; remote_ip?: string } | null;
  tun_conns_info?: { client_os?: string; created_time?: number } | null;
  proxy_info?: PortRecord[] | null;
}

export interface NodeRecord {
  nodeID: number | string;
  name?: string;
  net_type?: string;
  status?: number;
  online_count?: number;
  tun_max?: number;
  plan_level?: string;
  start_port?: number;
  end_port?: number;
  disabled_udp?: boolean;
}

export interface NodeGroup {
  area?: string;
  node_detail?: NodeRecord[] | null;
}

export type AgentStatus = 'running' | 'starting' | 'errored' | 'stopped';
