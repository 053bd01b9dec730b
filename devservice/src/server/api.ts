import { createHash } from "node:crypto";
import type { DomainRec, NodeRec, PortRec, TunnelRec } from "./seed";
import { Codes, Refusal, type ServiceState } from "./state";
import { tunnelConfigToml } from "./config";
import { encodeText } from "./charset";
import {
  asObject, bad, chars, isHostRecord, isIPv4, isRootDomain, isSubDomain, optText, portNumber,
  requireInt, tunnelName,
} from "./validate";

const GiB = 1024 ** 3;
const DAY = 86_400_000;
const CHECK_IN_REWARD = GiB;

export interface Ctx {
  state: ServiceState;
  query: URLSearchParams;
  body: unknown;
  key: string | null;
}

/** A plain-text answer; everything else a handler returns becomes the envelope's `data`. */
export class TextAnswer {
  constructor(public status: number, public text: string, public contentType = "text/plain; charset=utf-8", public bytes?: Buffer) {}
}

type Handler = (ctx: Ctx) => unknown;

export interface Route {
  method: string;
  path: string;
  auth: boolean;
  handler: Handler;
}

// ---------- sign-in ----------

export function s256(verifier: string): string {
  return createHash("sha256").update(verifier, "ascii").digest("base64url");
}

function exchange({ state, body }: Ctx): unknown {
  const shot = state.scenario.exchange;
  if (shot) {
    state.scenario.exchange = null;
    if (shot === "rate_limited") throw new Refusal(Codes.rateLimited, "操作过于频繁，请稍后再试");
    if (shot === "banned") throw new Refusal(Codes.banned, "该账号已被封禁或注销");
    if (shot === "missing_key") return "";
    throw new Refusal(Codes.configFailed, "服务暂时不可用，请稍后重试");
  }
  const b = asObject(body);
  const code = optText(b.code, "code");
  const verifier = optText(b.code_verifier, "code_verifier");
  if (!code || !verifier) bad("缺少 code 或 code_verifier");
  const pending = state.takeCode(code);
  if (!pending) throw new Refusal(Codes.badCode, "授权码无效或已过期");
  if (s256(verifier) !== pending.challenge) throw new Refusal(Codes.badVerifier, "code_verifier 校验失败");
  return state.issueKey();
}

// ---------- user ----------

function userInfo({ state }: Ctx): unknown {
  return state.data.user;
}

function dayKey(ms: number): string {
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

/** Deterministic pseudo-random traffic so screens look the same on every run. */
function wobble(seed: number, i: number): number {
  const x = Math.sin(seed * 12.9898 + i * 78.233) * 43758.5453;
  return x - Math.floor(x);
}

function dashChart({ state }: Ctx): unknown {
  const now = Date.now();
  return Array.from({ length: 7 }, (_, i) => ({
    date: dayKey(now - (6 - i) * DAY),
    traffic: Math.round((0.4 + 2.5 * wobble(state.data.user.id, i)) * GiB),
  }));
}

function dashData({ state }: Ctx): unknown {
  const tunnels = state.data.tunnels.filter((t) => t.status !== -1);
  return {
    page_info: { notice: state.data.notices },
    tunnel_count: tunnels.length,
    online_count: tunnels.filter((t) => state.tunnelStatus(t) === 1).length,
  };
}

function checkIn({ state }: Ctx): unknown {
  const u = state.data.user;
  if (u.personal_info.check_in_status === 1) throw new Refusal(Codes.alreadyDone, "今日已签到，明天再来吧");
  u.personal_info.check_in_status = 1;
  if (u.plan_info) u.plan_info.addon_traffic += CHECK_IN_REWARD;
  return CHECK_IN_REWARD;
}

// ---------- nodes ----------

function nodeView(state: ServiceState, n: NodeRec): Record<string, unknown> {
  return { ...n, online_count: state.nodeOnlineCount(n) };
}

function nodesAble({ state }: Ctx): unknown {
  const groups: { area: string; node_detail: unknown[] }[] = [];
  for (const n of state.data.nodes) {
    let g = groups.find((x) => x.area === n.area);
    if (!g) groups.push((g = { area: n.area, node_detail: [] }));
    g.node_detail.push(nodeView(state, n));
  }
  return groups;
}

function nodeOverview({ state }: Ctx): unknown {
  const levels: { level_name: string; area_data: { location: string; node_item: unknown[] }[] }[] = [];
  for (const n of state.data.nodes) {
    let l = levels.find((x) => x.level_name === n.plan_level);
    if (!l) levels.push((l = { level_name: n.plan_level, area_data: [] }));
    let a = l.area_data.find((x) => x.location === n.location);
    if (!a) l.area_data.push((a = { location: n.location, node_item: [] }));
    a.node_item.push({
      node_id: n.nodeID, node_name: n.name, net_type: n.net_type, status: n.status,
      online_count: state.nodeOnlineCount(n), tun_max: n.tun_max,
    });
  }
  return { node_list: levels };
}

// ---------- plans and gift cards ----------

function plans({ state }: Ctx): unknown {
  return state.data.products;
}

function giftCard(state: ServiceState, v: unknown) {
  const number = optText(v, "card_number");
  if (!number) bad("请输入兑换码");
  const card = state.data.giftCards.find((c) => c.card_number.toLowerCase() === number.toLowerCase());
  if (!card) throw new Refusal(Codes.notFound, "兑换码不存在");
  if (card.used) throw new Refusal(Codes.alreadyDone, "该兑换码已被使用");
  return card;
}

function giftCardLookup({ state, query }: Ctx): unknown {
  const card = giftCard(state, query.get("card_number") ?? "");
  return { card_number: card.card_number, card_type_name: card.card_type_name };
}

function giftCardRedeem({ state, body }: Ctx): unknown {
  const card = giftCard(state, asObject(body).card_number);
  const u = state.data.user;
  const g = card.grants;
  if ("traffic_gb" in g) {
    if (!u.plan_info) throw new Refusal(Codes.noPlan, "流量包需在有效套餐期间使用，请先订阅套餐");
    u.plan_info.addon_traffic += g.traffic_gb * GiB;
  } else {
    const p = state.data.products.find((x) => x.id === g.plan_id)!;
    const now = Date.now();
    const keep = u.plan_info && u.plan_info.plan_id === p.id && u.plan_info.expire_date > now;
    const base = keep ? u.plan_info!.expire_date : now;
    u.plan_info = {
      plan_id: p.id, plan_name: p.name, plan_status: 1, expire_date: base + g.days * DAY,
      used_traffic: keep ? u.plan_info!.used_traffic : 0, plan_traffic: p.traffic * GiB,
      addon_traffic: u.plan_info?.addon_traffic ?? 0, bandwidth: p.bandwidth,
      tunnel_limit: p.tunnel_limit, tunnel_peer_port_limit: p.tunnel_peer_port_limit,
    };
  }
  card.used = true;
  return null;
}

// ---------- tunnels ----------

function findTunnel(state: ServiceState, v: unknown, what: string): TunnelRec {
  const id = requireInt(v, what);
  const t = state.tunnel(id);
  if (!t) throw new Refusal(Codes.notFound, "隧道不存在或已被删除");
  return t;
}

function writable(state: ServiceState, v: unknown, what: string): TunnelRec {
  const t = findTunnel(state, v, what);
  if (t.status === 3) throw new Refusal(Codes.locked, "隧道已被封禁，无法操作");
  return t;
}

function tunnelList({ state }: Ctx): unknown {
  return state.data.tunnels.map((t) => state.tunnelView(t));
}

function tunnelDetail({ state, query }: Ctx): unknown {
  return state.tunnelView(findTunnel(state, query.get("tunnel_id"), "tunnel_id"));
}

// Tunnels that never forwarded anything, so the detail page's empty traffic card shows.
const QUIET_TUNNELS = new Set([1004]);

function tunnelTraffic({ state, query }: Ctx): unknown {
  const t = findTunnel(state, query.get("tun_id"), "tun_id");
  const now = Date.now();
  return Array.from({ length: 7 }, (_, i) => {
    const day = new Date(dayKey(now - (6 - i) * DAY) + "T00:00:00").getTime();
    // Nothing is forwarded before the tunnel existed.
    const quiet = QUIET_TUNNELS.has(t.tunnel_id) || day + DAY <= t.created_time;
    return { time: day, total: quiet ? 0 : Math.round(wobble(t.tunnel_id, i) * 0.8 * GiB) };
  });
}

function tunnelConns({ state, query }: Ctx): unknown {
  const t = findTunnel(state, query.get("tun_id"), "tun_id");
  const online = state.tunnelStatus(t) === 1;
  const hour = 3_600_000;
  const top = Math.floor(Date.now() / hour) * hour;
  return Array.from({ length: 24 }, (_, i) => ({
    time_stamp: top - (23 - i) * hour,
    connections: i === 23 && !online ? 0 : Math.round(wobble(t.tunnel_id + 7, i) * 40),
  }));
}

function usableNode(state: ServiceState, id: number): NodeRec {
  const n = state.nodeRec(id);
  if (!n || n.status === -1) throw new Refusal(Codes.notFound, "节点不存在");
  if (n.status !== 1) throw new Refusal(Codes.conflict, `节点「${n.name}」已离线，请选择其他节点`);
  return n;
}

const TIER_RANK: Record<string, number> = { flex: 1, pro: 2, ultra: 3 };

/** A node of a higher tier than the user's plan is closed to the user. */
function planAllowsNode(state: ServiceState, n: NodeRec): boolean {
  const plan = state.data.user.plan_info;
  if (!plan) return false;
  const mine = state.data.products.find((p) => p.id === plan.plan_id)?.plan_level ?? 1;
  return (TIER_RANK[n.plan_level.toLowerCase()] ?? 1) <= mine;
}

function allowedNode(state: ServiceState, n: NodeRec): NodeRec {
  if (!planAllowsNode(state, n)) {
    throw new Refusal(Codes.planLimit, `当前套餐不可使用 ${n.plan_level} 节点「${n.name}」，请升级套餐或选择其他节点`);
  }
  return n;
}

function autoNode(state: ServiceState, needsUdp: boolean): NodeRec {
  const candidates = state.data.nodes
    .filter((n) => n.status === 1 && !(needsUdp && n.disabled_udp) && planAllowsNode(state, n))
    .sort((a, b) => load(state, a) - load(state, b));
  if (candidates.length === 0) throw new Refusal(Codes.conflict, "暂无可用节点");
  return candidates[0];
}

function load(state: ServiceState, n: NodeRec): number {
  return n.tun_max > 0 ? state.nodeOnlineCount(n) / n.tun_max : 0.5;
}

function portsInUse(state: ServiceState, protocol: string, except: PortRec[] = []): Set<number> {
  const used = new Set<number>();
  for (const t of state.data.tunnels) {
    if (t.status === -1) continue;
    for (const p of t.ports) if (p.protocol === protocol && !except.includes(p)) used.add(p.remote_port);
  }
  return used;
}

function domainsInUse(state: ServiceState, protocol: string, except: PortRec[] = []): Set<string> {
  const used = new Set<string>();
  for (const t of state.data.tunnels) {
    if (t.status === -1) continue;
    for (const p of t.ports) if (p.protocol === protocol && !except.includes(p)) used.add(state.portDomain(p));
  }
  return used;
}

/** Picks or checks a remote port on a node; `taken` holds the ports already handed out. */
function remotePort(node: NodeRec, wanted: number | null, taken: Set<number>): number {
  if (wanted !== null) {
    if (wanted < node.start_port || wanted > node.end_port) {
      bad(`远程端口需在 ${node.start_port}-${node.end_port} 之间`);
    }
    if (taken.has(wanted)) throw new Refusal(Codes.conflict, `远程端口 ${wanted} 已被占用，请更换`);
    return wanted;
  }
  for (let p = node.start_port; p <= node.end_port; p++) if (!taken.has(p)) return p;
  throw new Refusal(Codes.conflict, "该节点端口已分配完，请选择其他节点");
}

/** Turns a `port_relation` list into port records, refusing the first bad entry. */
function parsePorts(state: ServiceState, list: unknown, node: NodeRec, existing: PortRec[]): PortRec[] {
  if (!Array.isArray(list) || list.length === 0) bad("请至少添加一个端口映射");
  const limit = state.data.user.plan_info?.tunnel_peer_port_limit ?? 0;
  if (existing.length + list.length > limit) bad(`单个隧道最多 ${limit} 个端口映射`);
  const taken = { tcp: portsInUse(state, "tcp"), udp: portsInUse(state, "udp") };
  const hosts = { http: domainsInUse(state, "http"), https: domainsInUse(state, "https") };
  return list.map((raw, i) => {
    const e = asObject(raw);
    const where = list.length > 1 ? `第 ${i + 1} 个端口：` : "";
    try {
      const protocol = (optText(e.protocol, "protocol") || "tcp").toLowerCase();
      if (protocol !== "tcp" && protocol !== "udp" && protocol !== "http" && protocol !== "https") {
        bad(`不支持的协议 ${protocol}`);
      }
      const local_ip = optText(e.local_ip, "local_ip") || "127.0.0.1";
      if (!isIPv4(local_ip)) bad("本地 IP 格式不正确");
      const local_port = portNumber(e.local_port, "本地端口");
      const remark = optText(e.remark, "remark");
      if (chars(remark) > 16) bad("备注最多 16 个字符");
      const rec: PortRec = {
        id: state.newId(), protocol, local_ip, local_port, remote_port: 0, remark, sub_domain: "", domain_id: 0,
        http_user: "", http_pass: "", origin_protocol: "http", crt_path: "", key_path: "",
      };
      if (protocol === "tcp" || protocol === "udp") {
        if (protocol === "udp" && node.disabled_udp) bad(`节点「${node.name}」不支持 UDP 协议`);
        const wanted = e.remote_port === undefined || e.remote_port === null || e.remote_port === ""
          ? null : portNumber(e.remote_port, "远程端口");
        rec.remote_port = remotePort(node, wanted, taken[protocol]);
        taken[protocol].add(rec.remote_port);
      } else {
        rec.sub_domain = optText(e.sub_domain, "sub_domain").toLowerCase();
        if (!rec.sub_domain) bad("请填写子域名");
        if (!isSubDomain(rec.sub_domain)) bad("子域名格式不正确");
        if (e.domain_id === undefined || e.domain_id === null || e.domain_id === "") bad("请选择顶级域名");
        rec.domain_id = requireInt(e.domain_id, "domain_id");
        if (!state.data.domains.some((d) => d.id === rec.domain_id)) throw new Refusal(Codes.notFound, "所选域名不存在");
        const host = state.portDomain(rec);
        if (hosts[protocol].has(host)) throw new Refusal(Codes.conflict, `域名 ${host} 已被占用，请更换子域名`);
        hosts[protocol].add(host);
        rec.http_user = optText(e.http_user, "http_user");
        rec.http_pass = optText(e.http_pass, "http_pass");
        if (chars(rec.http_user) > 12 || chars(rec.http_pass) > 12) bad("访问用户名和密码最多 12 个字符");
        if (protocol === "https") {
          rec.crt_path = optText(e.crt_path, "crt_path");
          rec.key_path = optText(e.key_path, "key_path");
          rec.origin_protocol = rec.crt_path || rec.key_path ? "http" : "https";
          if (rec.origin_protocol === "http" && !(rec.crt_path && rec.key_path)) bad("证书路径与密钥路径需同时填写");
        }
      }
      return rec;
    } catch (err) {
      if (err instanceof Refusal && where) err.message = where + err.message;
      throw err;
    }
  });
}

function tunnelAdd({ state, body }: Ctx): unknown {
  const b = asObject(body);
  if (!state.hasActivePlan()) throw new Refusal(Codes.noPlan, "当前账号暂无可用订阅，请先购买套餐");
  if (state.data.user.personal_info.auth_status !== 1) {
    throw new Refusal(Codes.realName, "请先完成实名认证后再创建隧道");
  }
  const name = tunnelName(b.tunnel_name);
  const plan = state.data.user.plan_info!;
  const count = state.data.tunnels.filter((t) => t.status !== -1).length;
  if (count >= plan.tunnel_limit) throw new Refusal(Codes.conflict, `隧道数量已达套餐上限（${plan.tunnel_limit} 条）`);
  const nodeId = b.node_id === undefined || b.node_id === null ? null : requireInt(b.node_id, "node_id");
  const wantsUdp = Array.isArray(b.port_relation) && b.port_relation.some((e) => e?.protocol === "udp");
  const node = nodeId === null ? autoNode(state, wantsUdp) : allowedNode(state, usableNode(state, nodeId));
  const ports = parsePorts(state, b.port_relation, node, []);
  const id = state.newId();
  state.data.tunnels.push({
    tunnel_id: id, name, node_id: node.nodeID, status: 0, banned_reason: "",
    token: `nvt_${id}_${Math.random().toString(16).slice(2, 12)}`, created_time: Date.now(), ports, elsewhere: null,
  });
  return { tunnel_id: id };
}

function tunnelRename({ state, body }: Ctx): unknown {
  const b = asObject(body);
  const t = writable(state, b.tun_id, "tun_id");
  t.name = tunnelName(b.tun_name);
  return null;
}

function tunnelDelete({ state, query }: Ctx): unknown {
  const t = findTunnel(state, query.get("tid"), "tid");
  t.status = -1;
  t.elsewhere = null;
  state.kick(t.tunnel_id);
  return null;
}

function tunnelSync({ state, query }: Ctx): unknown {
  const t = findTunnel(state, query.get("tun_id"), "tun_id");
  // A stale "online elsewhere" left by a crashed device is what repair clears.
  if (!state.live.has(t.tunnel_id)) t.elsewhere = null;
  return null;
}

function tunnelMigrate({ state, body }: Ctx): unknown {
  const b = asObject(body);
  const t = writable(state, b.tun_id, "tun_id");
  const node = allowedNode(state, usableNode(state, requireInt(b.node_id, "node_id")));
  if (node.nodeID === t.node_id) throw new Refusal(Codes.conflict, "隧道已在该节点上");
  if (node.disabled_udp && t.ports.some((p) => p.protocol === "udp")) {
    bad(`节点「${node.name}」不支持 UDP 协议，请先删除 UDP 端口`);
  }
  const taken = { tcp: portsInUse(state, "tcp", t.ports), udp: portsInUse(state, "udp", t.ports) };
  const moved = t.ports.map((p) => {
    if (p.protocol !== "tcp" && p.protocol !== "udp") return p.remote_port;
    const keep = p.remote_port >= node.start_port && p.remote_port <= node.end_port && !taken[p.protocol].has(p.remote_port);
    const port = keep ? p.remote_port : remotePort(node, null, taken[p.protocol]);
    taken[p.protocol].add(port);
    return port;
  });
  t.ports.forEach((p, i) => (p.remote_port = moved[i]));
  t.node_id = node.nodeID;
  t.elsewhere = null;
  state.kick(t.tunnel_id);
  return null;
}

function findPort(state: ServiceState, v: unknown): { t: TunnelRec; p: PortRec } {
  const id = requireInt(v, "id");
  for (const t of state.data.tunnels) {
    if (t.status === -1) continue;
    const p = t.ports.find((x) => x.id === id);
    if (p) {
      if (t.status === 3) throw new Refusal(Codes.locked, "隧道已被封禁，无法操作");
      return { t, p };
    }
  }
  throw new Refusal(Codes.notFound, "端口映射不存在");
}

function portAdd({ state, body }: Ctx): unknown {
  const b = asObject(body);
  const t = writable(state, b.tunnel_id, "tunnel_id");
  const node = state.nodeRec(t.node_id)!;
  t.ports.push(...parsePorts(state, b.port_relation, node, t.ports));
  return null;
}

function portPatch({ state, body }: Ctx): unknown {
  const b = asObject(body);
  const { t, p } = findPort(state, b.id);
  const local_ip = optText(b.local_ip, "local_ip");
  if (!isIPv4(local_ip)) bad("本地 IP 格式不正确");
  const local_port = portNumber(b.local_port, "本地端口");
  const remark = optText(b.remark, "remark");
  if (chars(remark) > 16) bad("备注最多 16 个字符");
  let remote = p.remote_port;
  if ((p.protocol === "tcp" || p.protocol === "udp") && b.remote_port !== undefined && b.remote_port !== null && b.remote_port !== "") {
    const wanted = portNumber(b.remote_port, "远程端口");
    if (wanted !== p.remote_port) {
      remote = remotePort(state.nodeRec(t.node_id)!, wanted, portsInUse(state, p.protocol, [p]));
    }
  }
  Object.assign(p, { local_ip, local_port, remark, remote_port: remote });
  return null;
}

function portDelete({ state, body }: Ctx): unknown {
  const { t, p } = findPort(state, asObject(body).id);
  if (t.ports.length === 1) throw new Refusal(Codes.conflict, "隧道至少需要保留一个端口映射");
  t.ports = t.ports.filter((x) => x !== p);
  return null;
}

function tunnelConfig({ state, query }: Ctx): unknown {
  const sc = state.scenario.config;
  if (sc?.body !== undefined || sc?.status !== undefined) {
    return new TextAnswer(sc.status ?? 200, sc.body ?? "", sc.body?.trimStart().startsWith("{") ? "application/json" : undefined);
  }
  if (sc?.envelope) throw new Refusal(sc.envelope.code, sc.envelope.msg);
  const t = findTunnel(state, query.get("tunnel_id"), "tunnel_id");
  if (t.status === 3) throw new Refusal(Codes.locked, "隧道已被封禁，无法获取配置");
  if (!state.hasActivePlan()) throw new Refusal(Codes.noPlan, "套餐已过期，请续费后再启动隧道");
  const toml = tunnelConfigToml(state, t);
  if (sc?.charset) return new TextAnswer(200, toml, `text/plain; charset=${sc.charset}`, encodeText(toml, sc.charset));
  return new TextAnswer(200, toml);
}

// ---------- domains ----------

function domainList({ state }: Ctx): unknown {
  return state.data.domains;
}

function domainAdd({ state, body }: Ctx): unknown {
  const b = asObject(body);
  const url = optText(b.url, "url").toLowerCase();
  const note = optText(b.note, "note");
  if (!url) bad("请输入根域名");
  if (!isRootDomain(url)) bad("根域名格式不正确");
  if (chars(note) > 8) bad("备注最多 8 个字符");
  if (state.data.domains.some((d) => d.domain === url)) throw new Refusal(Codes.conflict, "该域名已添加");
  // The stand-in's ICP check: a name that says it has no filing fails until a test files it.
  if (url.includes("noicp") && !state.icpFiled.has(url)) throw new Refusal(Codes.conflict, `域名 ${url} 未查询到 ICP 备案信息`);
  const rec: DomainRec = { id: state.newId(), domain: url, note, type: 1, created_time: Date.now() };
  state.data.domains.push(rec);
  return rec;
}

function domainVerify({ state, body }: Ctx): unknown {
  const b = asObject(body);
  if (optText(b.type, "type").toUpperCase() !== "TXT") bad("仅支持 TXT 记录");
  const id = requireInt(b.domain, "domain");
  const d = state.data.domains.find((x) => x.id === id);
  if (!d) throw new Refusal(Codes.notFound, "域名不存在");
  if (d.type !== 2) bad("仅系统域名支持添加验证记录");
  const record = optText(b.record, "record");
  const value = optText(b.value, "value");
  if (!record || chars(record) > 63 || !isHostRecord(record)) bad("主机记录格式不正确");
  if (!value || chars(value) > 255) bad("记录值不能为空且最长 255 个字符");
  const expires = Date.now() + 5 * 60_000;
  state.txtRecords = state.txtRecords.filter((r) => r.expires > Date.now());
  state.txtRecords.push({ domain_id: id, record, value, expires });
  return { fqdn: `${record}.${d.domain}`, expire_time: expires };
}

function domainDelete({ state, query }: Ctx): unknown {
  const id = requireInt(query.get("domainId"), "domainId");
  const d = state.data.domains.find((x) => x.id === id);
  if (!d) throw new Refusal(Codes.notFound, "域名不存在");
  if (d.type === 2) bad("系统域名不可删除");
  const inUse = state.data.tunnels.some((t) => t.status !== -1 && t.ports.some((p) => p.domain_id === id));
  if (inUse) throw new Refusal(Codes.conflict, "该域名仍被端口映射使用，请先删除相关映射");
  state.data.domains = state.data.domains.filter((x) => x !== d);
  return null;
}

// ---------- the key itself ----------

function secretKey({ key }: Ctx): unknown {
  return { secret_key: key };
}

export const routes: Route[] = [
  { method: "POST", path: "/public/oidc/exchange", auth: false, handler: exchange },
  { method: "GET", path: "/user/userInfo", auth: true, handler: userInfo },
  { method: "GET", path: "/user/dashChart", auth: true, handler: dashChart },
  { method: "GET", path: "/user/dashData", auth: true, handler: dashData },
  { method: "GET", path: "/user/checkIn", auth: true, handler: checkIn },
  { method: "GET", path: "/user/tunnel/list", auth: true, handler: tunnelList },
  { method: "GET", path: "/user/node/able", auth: true, handler: nodesAble },
  { method: "GET", path: "/user/tunnel/nodeView", auth: true, handler: nodeOverview },
  { method: "GET", path: "/user/planget", auth: true, handler: plans },
  { method: "GET", path: "/user/financial/giftCard", auth: true, handler: giftCardLookup },
  { method: "POST", path: "/user/financial/giftCard", auth: true, handler: giftCardRedeem },
  { method: "GET", path: "/user/tunnel/detail", auth: true, handler: tunnelDetail },
  { method: "GET", path: "/user/tunnel/trafficList", auth: true, handler: tunnelTraffic },
  { method: "GET", path: "/user/tunnel/conns", auth: true, handler: tunnelConns },
  { method: "POST", path: "/user/tunnel/add", auth: true, handler: tunnelAdd },
  { method: "PATCH", path: "/user/tunnel", auth: true, handler: tunnelRename },
  { method: "DELETE", path: "/user/tunnel/del", auth: true, handler: tunnelDelete },
  { method: "GET", path: "/user/tunnel/sync", auth: true, handler: tunnelSync },
  { method: "POST", path: "/user/tunnel/trans", auth: true, handler: tunnelMigrate },
  { method: "POST", path: "/user/tunnel/port/add", auth: true, handler: portAdd },
  { method: "PATCH", path: "/user/tunnel/port/patch", auth: true, handler: portPatch },
  { method: "DELETE", path: "/user/tunnel/port/del", auth: true, handler: portDelete },
  { method: "GET", path: "/user/tunnel/config", auth: true, handler: tunnelConfig },
  { method: "GET", path: "/user/domain/list", auth: true, handler: domainList },
  { method: "POST", path: "/user/domain/add", auth: true, handler: domainAdd },
  { method: "POST", path: "/user/domain/verify", auth: true, handler: domainVerify },
  { method: "DELETE", path: "/user/domain", auth: true, handler: domainDelete },
  { method: "GET", path: "/account/secretkey", auth: true, handler: secretKey },
];

