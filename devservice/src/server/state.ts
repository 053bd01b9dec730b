import { randomBytes } from "node:crypto";
import type { FrpsInfo } from "./frps";
import { makeSeed, SEED_SECRET_KEY, type Seed, type TunnelRec, type PortRec, type NodeRec } from "./seed";

/** A refusal answered as an envelope with a non-success code. */
export class Refusal extends Error {
  constructor(public code: number, msg: string) {
    super(msg);
  }
}

export const Codes = {
  ok: 10000,
  badParam: 20001,
  alreadyDone: 20002,
  notFound: 20004,
  noPlan: 20006,
  planLimit: 20007,
  rateLimited: 20009,
  realName: 20010,
  locked: 20011,
  banned: 20012,
  badCode: 20014,
  badVerifier: 20015,
  conflict: 20016,
  configFailed: 20020,
  keyMissing: 30001,
  keyInvalid: 30005,
} as const;

export type ExchangeScenario = "rate_limited" | "banned" | "failed" | "missing_key";

export interface ConfigScenario {
  status?: number;
  body?: string;
  envelope?: { code: number; msg: string };
  delay_ms?: number;
  /** The configuration in this charset, named in Content-Type ("gbk" is encoded; other labels label UTF-8 bytes). */
  charset?: string;
}

export interface Scenario {
  exchange: ExchangeScenario | null; // one-shot
  authorize_error: string | null; // one-shot
  auto_authorize: boolean;
  config: ConfigScenario | null;
  delay: Record<string, number>;
  // API paths answered with this HTTP status and an error envelope instead of their data.
  fail: Record<string, number>;
  refuse_login: { tunnel_id: number | null; reason: string } | null;
  proxy_error: { tunnel_id: number | null; name: string; reason: string } | null;
}

export function emptyScenario(): Scenario {
  return {
    exchange: null, authorize_error: null, auto_authorize: false, config: null,
    delay: {}, fail: {}, refuse_login: null, proxy_error: null,
  };
}

export interface LiveSession {
  runId: string;
  clientOs: string;
  since: number;
  proxies: Map<string, boolean>;
  close(): void;
}

export interface PendingCode {
  challenge: string;
  expires: number;
}

export interface LoggedRequest {
  seq: number;
  time: number;
  method: string;
  path: string;
  query: Record<string, string>;
  authorization: string | null;
  body: string;
  status: number;
  code: number | null;
  /** The connection that carried it, numbered in order of first use: tests count connections with it. */
  conn: number;
}

const CODE_TTL_MS = 5 * 60_000;
const REQUEST_LOG_MAX = 2000;

export function proxyName(p: PortRec): string {
  return `${p.protocol}_${p.id}`;
}

export class ServiceState {
  data!: Seed;
  keys = new Set<string>();
  codes = new Map<string, PendingCode>();
  scenario: Scenario = emptyScenario();
  live = new Map<number, LiveSession>();
  txtRecords: { domain_id: number; record: string; value: string; expires: number }[] = [];
  /** Root domains whose ICP filing the stand-in's check finds (a test control adds them). */
  icpFiled = new Set<string>();
  requests: LoggedRequest[] = [];
  /** Set when a real frps plays the node. */
  frps: FrpsInfo | null = null;
  /** Settles when the node has finished restarting (a real frps does after a kick). */
  nodeWork: Promise<void> = Promise.resolve();
  private seq = 0;
  private nextId = 5000;

  constructor(readonly node: { addr: string; port: number }) {
    this.reset();
  }

  reset(): void {
    for (const s of this.live.values()) s.close();
    this.live.clear();
    this.data = makeSeed(Date.now());
    this.keys = new Set([SEED_SECRET_KEY]);
    this.codes.clear();
    this.scenario = emptyScenario();
    this.txtRecords = [];
    this.icpFiled.clear();
    this.requests = [];
    this.nextId = 5000;
  }

  newId(): number {
    return this.nextId++;
  }

  issueKey(): string {
    const key = "nvk_" + randomBytes(20).toString("hex");
    this.keys.add(key);
    return key;
  }

  issueCode(challenge: string): string {
    const now = Date.now();
    for (const [c, p] of this.codes) if (p.expires < now) this.codes.delete(c);
    const code = randomBytes(24).toString("base64url");
    this.codes.set(code, { challenge, expires: now + CODE_TTL_MS });
    return code;
  }

  /** One-time: the code is gone after this call whatever the outcome. */
  takeCode(code: string): PendingCode | null {
    const p = this.codes.get(code);
    this.codes.delete(code);
    if (!p || p.expires < Date.now()) return null;
    return p;
  }

  logRequest(r: Omit<LoggedRequest, "seq">): void {
    this.requests.push({ seq: ++this.seq, ...r });
    if (this.requests.length > REQUEST_LOG_MAX) this.requests.splice(0, this.requests.length - REQUEST_LOG_MAX);
  }

  // ---- look-ups ----

  tunnel(id: number): TunnelRec | undefined {
    return this.data.tunnels.find((t) => t.tunnel_id === id && t.status !== -1);
  }

  nodeRec(id: number): NodeRec | undefined {
    return this.data.nodes.find((n) => n.nodeID === id);
  }

  tunnelByToken(token: string): TunnelRec | undefined {
    return this.data.tunnels.find((t) => t.token === token && t.status !== -1);
  }

  hasActivePlan(): boolean {
    const p = this.data.user.plan_info;
    return !!p && p.plan_status === 1 && p.expire_date > Date.now();
  }

  /** Drops the node session of a tunnel (the agent sees its connection close). */
  kick(tunnelId: number): void {
    const s = this.live.get(tunnelId);
    if (s) {
      this.live.delete(tunnelId);
      s.close();
    }
  }

  // ---- record views ----

  tunnelStatus(t: TunnelRec): number {
    if (t.status === 3 || t.status === -1) return t.status;
    return this.live.has(t.tunnel_id) || t.elsewhere ? 1 : 0;
  }

  portView(t: TunnelRec, p: PortRec): Record<string, unknown> {
    const live = this.live.get(t.tunnel_id);
    let online = false;
    if (t.status !== 3) {
      if (live) online = live.proxies.get(proxyName(p)) === true;
      else if (t.elsewhere) online = true;
    }
    const domain = this.portDomain(p);
    return {
      id: p.id,
      tunnel_id: t.tunnel_id,
      protocol: p.protocol,
      local_ip: p.local_ip,
      local_port: p.local_port,
      remote_port: p.remote_port,
      remark: p.remark,
      domain,
      sub_domain: p.sub_domain,
      domain_id: p.domain_id,
      http_user: p.http_user,
      http_pass: p.http_pass,
      origin_protocol: p.origin_protocol,
      crt_path: p.crt_path,
      key_path: p.key_path,
      proxy_name: proxyName(p),
      status: online ? 1 : 0,
    };
  }

  portDomain(p: PortRec): string {
    if (p.protocol !== "http" && p.protocol !== "https") return "";
    const d = this.data.domains.find((x) => x.id === p.domain_id);
    return d && p.sub_domain ? `${p.sub_domain}.${d.domain}` : "";
  }

  tunnelView(t: TunnelRec): Record<string, unknown> {
    const node = this.nodeRec(t.node_id);
    const status = this.tunnelStatus(t);
    const live = this.live.get(t.tunnel_id);
    const view: Record<string, unknown> = {
      tunnel_id: t.tunnel_id,
      name: t.name,
      status,
      node_id: t.node_id,
      node_info: node
        ? { nodeID: node.nodeID, name: node.name, remote_ip: node.remote_ip, location: node.location, net_type: node.net_type }
        : null,
      proxy_info: t.ports.map((p) => this.portView(t, p)),
      created_time: t.created_time,
    };
    if (t.banned_reason) view.banned_reason = t.banned_reason;
    if (status === 1) {
      view.tun_conns_info = live
        ? { client_os: live.clientOs, created_time: live.since }
        : { client_os: t.elsewhere!.client_os, created_time: t.elsewhere!.created_time };
    }
    return view;
  }

  nodeOnlineCount(n: NodeRec): number {
    let extra = 0;
    for (const t of this.data.tunnels) {
      if (t.node_id === n.nodeID && this.tunnelStatus(t) === 1) extra++;
    }
    return n.online_count + extra;
  }
}
