import { spawn, type ChildProcess } from "node:child_process";
import { randomBytes } from "node:crypto";
import { createWriteStream, mkdirSync, writeFileSync } from "node:fs";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { proxyName, type ServiceState } from "./state";
import type { NodeRec, PortRec, TunnelRec } from "./seed";

/** Where a real frps plays the node: its ports and the node-wide token the served configs carry. */
export interface FrpsInfo {
  vhostHttpPort: number;
  vhostHttpsPort: number;
  /** frps encrypts the control connection with its token, so it is one for the node; a tunnel proves itself by its metadata. */
  token: string;
  /** The one system domain frps serves sub-domains of; other domains go as custom domains. */
  subDomainHost: string;
  /** Seconds frps keeps the session of an agent it no longer hears from; null: until the connection's keep-alive fails. */
  heartbeatTimeout: number | null;
}

export const TUNNEL_ID_META = "tunnel_id";
export const TUNNEL_TOKEN_META = "tunnel_token";

// The same words the built-in node uses, so both agents print the same refusals.
const BAD_TOKEN = "token in login doesn't match token from configuration";

interface PluginRequest {
  op: string;
  content: Record<string, any>;
}

type Verdict = { reject: true; reject_reason: string } | { reject: false; unchange: true };

const accept: Verdict = { reject: false, unchange: true };
const refuse = (reason: string): Verdict => ({ reject: true, reject_reason: reason });

function tomlStr(s: string): string {
  return JSON.stringify(s);
}

/** The port ranges of every node, merged, for frps's own allowPorts check. */
function allowPorts(nodes: NodeRec[]): string {
  const ranges = nodes.map((n) => [n.start_port, n.end_port]).sort((a, b) => a[0] - b[0]);
  const merged: number[][] = [];
  for (const r of ranges) {
    const last = merged[merged.length - 1];
    if (last && r[0] <= last[1] + 1) last[1] = Math.max(last[1], r[1]);
    else merged.push([...r]);
  }
  return `[${merged.map(([s, e]) => `{ start = ${s}, end = ${e} }`).join(", ")}]`;
}

function frpsToml(state: ServiceState, info: FrpsInfo, bindPort: number, pluginPort: number): string {
  return [
    "# Written by the Norvane stand-in service at each start.",
    `bindAddr = "127.0.0.1"`,
    `bindPort = ${bindPort}`,
    `proxyBindAddr = "127.0.0.1"`,
    `vhostHTTPPort = ${info.vhostHttpPort}`,
    `vhostHTTPSPort = ${info.vhostHttpsPort}`,
    `subDomainHost = ${tomlStr(info.subDomainHost)}`,
    `auth.method = "token"`,
    `auth.token = ${tomlStr(info.token)}`,
    `allowPorts = ${allowPorts(state.data.nodes)}`,
    // Unset, frps drops an agent it no longer hears from once the connection's keep-alive
    // fails (half a minute or more); a test of what follows a lost connection wants seconds.
    ...(info.heartbeatTimeout ? [`transport.heartbeatTimeout = ${info.heartbeatTimeout}`] : []),
    `log.to = "console"`,
    `log.level = "info"`,
    `log.disablePrintColor = true`,
    "",
    "[[httpPlugins]]",
    `name = "norvane"`,
    `addr = "127.0.0.1:${pluginPort}"`,
    `path = "/frps"`,
    `ops = ["Login", "NewProxy", "CloseProxy"]`,
    "",
  ].join("\n");
}

function loginVerdict(state: ServiceState, t: TunnelRec | undefined): Verdict {
  if (!t) return refuse(BAD_TOKEN);
  const node = state.nodeRec(t.node_id);
  if (!node || node.status !== 1) return refuse("node is offline");
  if (t.status === 3) return refuse(`tunnel is banned: ${t.banned_reason}`);
  if (!state.hasActivePlan()) return refuse("plan expired");
  const r = state.scenario.refuse_login;
  if (r && (r.tunnel_id === null || r.tunnel_id === t.tunnel_id)) return refuse(r.reason);
  return accept;
}

function sameDomains(a: unknown, b: string[]): boolean {
  const list = Array.isArray(a) ? a : [];
  return list.length === b.length && list.every((x, i) => x === b[i]);
}

/** What the service allows one proxy: the port as configured, on its node's terms and the plan's. */
function proxyVerdict(state: ServiceState, info: FrpsInfo, t: TunnelRec, c: Record<string, any>): Verdict {
  const pe = state.scenario.proxy_error;
  if (pe && pe.name === c.proxy_name && (pe.tunnel_id === null || pe.tunnel_id === t.tunnel_id)) return refuse(pe.reason);
  const index = t.ports.findIndex((p) => proxyName(p) === c.proxy_name);
  if (index < 0) return refuse("proxy not found in tunnel configuration");
  const p: PortRec = t.ports[index];
  const limit = state.data.user.plan_info?.tunnel_peer_port_limit ?? 0;
  if (index >= limit) return refuse(`the plan allows ${limit} ports per tunnel`);
  if (c.proxy_type !== p.protocol) return refuse(`proxy type must be ${p.protocol}`);
  const node = state.nodeRec(t.node_id)!;
  if (p.protocol === "tcp" || p.protocol === "udp") {
    if (p.protocol === "udp" && node.disabled_udp) return refuse("UDP is not supported on this node");
    const port = Number(c.remote_port ?? 0);
    if (port !== p.remote_port) return refuse(`remote port must be ${p.remote_port}`);
    if (port < node.start_port || port > node.end_port) return refuse(`remote port must be within ${node.start_port}-${node.end_port}`);
    return accept;
  }
  const domain = state.portDomain(p);
  const wanted = domain.endsWith(`.${info.subDomainHost}`)
    ? c.subdomain === p.sub_domain && sameDomains(c.custom_domains, [])
    : !c.subdomain && sameDomains(c.custom_domains, [domain]);
  if (!wanted) return refuse(`domain must be ${domain}`);
  if (p.http_user && (c.http_user !== p.http_user || c.http_pwd !== p.http_pass)) return refuse("basic auth does not match the port");
  return accept;
}

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    let body = "";
    req.setEncoding("utf8");
    req.on("data", (c) => {
      body += c;
      if (body.length > 1 << 20) req.destroy(new Error("plugin request too large"));
    });
    req.on("end", () => resolve(body));
    req.on("error", reject);
  });
}

function sendJson(res: ServerResponse, status: number, value: unknown): void {
  const body = JSON.stringify(value);
  res.writeHead(status, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) });
  res.end(body);
}

/**
 * A real frps as the stand-in's node. The service's rules reach it as frps's own
 * settings (allowPorts, subDomainHost, vhost ports) and through its server plugin
 * calls, which this answers over loopback HTTP. Kicking one tunnel restarts frps:
 * it has no way to drop a single client, and every other agent logs in again by itself.
 */
export class FrpsNode {
  readonly info: FrpsInfo;
  private proc: ChildProcess | null = null;
  private plugin: Server;
  private pluginPort = 0;
  private restarting: Promise<void> | null = null;
  private stopped = false;

  constructor(
    private state: ServiceState,
    private binary: string,
    private dir: string,
    private bindPort: number,
    vhostHttpPort: number,
    vhostHttpsPort: number,
    heartbeatTimeout: number | null = null,
  ) {
    const system = state.data.domains.find((d) => d.type === 2);
    this.info = {
      vhostHttpPort, vhostHttpsPort,
      token: randomBytes(16).toString("hex"),
      subDomainHost: system?.domain ?? "localhost",
      heartbeatTimeout,
    };
    this.plugin = createServer((req, res) => {
      readBody(req)
        .then((body) => sendJson(res, 200, this.answer(JSON.parse(body) as PluginRequest)))
        .catch((err) => sendJson(res, 400, { error: String(err?.message ?? err) }));
    });
  }

  async start(): Promise<void> {
    await new Promise<void>((ok, fail) => {
      this.plugin.once("error", fail);
      this.plugin.listen(0, "127.0.0.1", () => ok());
    });
    this.pluginPort = (this.plugin.address() as AddressInfo).port;
    mkdirSync(this.dir, { recursive: true });
    await this.launch();
  }

  /** Drops every agent's connection; they log in again by themselves (or are refused). */
  restart(): Promise<void> {
    if (this.stopped) return Promise.resolve();
    this.restarting ??= (async () => {
      await this.kill();
      await this.launch();
    })().finally(() => (this.restarting = null));
    this.state.nodeWork = this.restarting.catch(() => {});
    return this.restarting;
  }

  async stop(): Promise<void> {
    this.stopped = true;
    await this.kill();
    this.plugin.close();
  }

  private dropLive(): void {
    for (const [id, s] of this.state.live) if (s.close === this.restartFn) this.state.live.delete(id);
  }

  private restartFn = () =>
    void this.restart().catch((err) => process.stderr.write(`devservice: frps did not come back: ${err.message}\n`));

  private async kill(): Promise<void> {
    const p = this.proc;
    this.proc = null;
    this.dropLive();
    if (!p || p.exitCode !== null || p.signalCode !== null) return;
    const gone = new Promise((r) => p.once("exit", r));
    p.kill("SIGTERM");
    const timer = setTimeout(() => p.kill("SIGKILL"), 3000);
    await gone;
    clearTimeout(timer);
  }

  private launch(): Promise<void> {
    const config = join(this.dir, "frps.toml");
    writeFileSync(config, frpsToml(this.state, this.info, this.bindPort, this.pluginPort), { mode: 0o600 });
    const log = createWriteStream(join(this.dir, "frps.log"), { flags: "a" });
    const proc = spawn(this.binary, ["-c", config], { stdio: ["ignore", "pipe", "pipe"] });
    this.proc = proc;
    proc.stdout!.pipe(log);
    proc.stderr!.pipe(log);
    return new Promise((ok, fail) => {
      let seen = "";
      proc.once("error", (err) => fail(new Error(`cannot run frps ${this.binary}: ${err.message}`)));
      proc.once("exit", (code) => fail(new Error(`frps ended (code ${code}) before it was serving:\n${seen.slice(-2000)}`)));
      proc.stdout!.on("data", (c: Buffer) => {
        seen += c.toString("utf8");
        if (seen.includes("frps started successfully")) ok();
      });
    });
  }

  /** The tunnel whose own credential the agent presents, for the tunnel it names. */
  private tunnelOf(metas: unknown): TunnelRec | undefined {
    const m = (metas ?? {}) as Record<string, unknown>;
    const t = typeof m[TUNNEL_TOKEN_META] === "string" ? this.state.tunnelByToken(m[TUNNEL_TOKEN_META] as string) : undefined;
    return t && String(t.tunnel_id) === m[TUNNEL_ID_META] ? t : undefined;
  }

  private answer(req: PluginRequest): Verdict {
    const c = req.content ?? {};
    switch (req.op) {
      case "Login":
        return loginVerdict(this.state, this.tunnelOf(c.metas));
      case "NewProxy": {
        const t = this.tunnelOf(c.user?.metas);
        if (!t) return refuse(BAD_TOKEN);
        const verdict = proxyVerdict(this.state, this.info, t, c);
        this.noteProxy(t, String(c.user?.run_id ?? ""), String(c.proxy_name), !verdict.reject);
        return verdict;
      }
      case "CloseProxy": {
        // An agent that stays connected never closes a proxy here (the program
        // never reloads an agent's configuration): its connection went.
        const t = this.tunnelOf(c.user?.metas);
        if (t && this.state.live.get(t.tunnel_id)?.runId === c.user?.run_id) this.state.live.delete(t.tunnel_id);
        return accept;
      }
      default:
        return accept;
    }
  }

  // frps tells its plugins of proxies, not of logins that end: a tunnel counts as
  // online from its first proxy request until a proxy of it closes. A port frps
  // itself then fails to open (taken by another process) still counts as started.
  private noteProxy(t: TunnelRec, runId: string, name: string, ok: boolean): void {
    let s = this.state.live.get(t.tunnel_id);
    if (!s || s.runId !== runId) {
      t.elsewhere = null;
      s = { runId, clientOs: "linux", since: Date.now(), proxies: new Map(), close: this.restartFn };
      this.state.live.set(t.tunnel_id, s);
    }
    s.proxies.set(name, ok);
  }
}
