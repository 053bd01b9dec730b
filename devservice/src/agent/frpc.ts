// Stand-in for the frp client: same command line, same log line shape, same
// phrases, and real TCP/UDP forwarding on this machine for tunnels under test.
import { readFileSync } from "node:fs";
import { connect, createServer, type Server, type Socket } from "node:net";
import { createSocket, type Socket as UdpSocket } from "node:dgram";
import { hostname } from "node:os";
import { lineReader, type NewProxyFrame, type NodeFrame } from "../shared/protocol";
import { parseToml, type TomlTable, type TomlValue } from "./toml";

const VERSION = process.env.NV_FAKE_FRPC_VERSION ?? "0.71.0";
const MODE = process.env.NV_FAKE_FRPC_MODE ?? "";
const LOG_FORMAT = process.env.NV_FAKE_FRPC_LOG_FORMAT ?? "current";
const REPLY_TIMEOUT_MS = 10_000;
const MAX_RETRY_MS = 20_000;

type Level = "I" | "W" | "E";

// The current agent writes "2006-01-02 15:04:05.000 [I] [client/service.go:NNN] …"
// and, on a console, wraps each whole line with its end in a colour; the older
// one wrote "2006/01/02 15:04:05 [I] [service.go:NNN] …" without colour.
const legacy = LOG_FORMAT === "legacy";
let colour = !legacy && process.env.NV_FAKE_FRPC_COLOR !== "0";
const COLOURS: Record<Level, string> = { I: "1;34", W: "1;33", E: "1;31" };

function stamp(): string {
  const d = new Date();
  const p = (n: number, w = 2) => String(n).padStart(w, "0");
  const day = `${d.getFullYear()}${legacy ? "/" : "-"}${p(d.getMonth() + 1)}${legacy ? "/" : "-"}${p(d.getDate())}`;
  const time = `${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
  return legacy ? `${day} ${time}` : `${day} ${time}.${p(d.getMilliseconds(), 3)}`;
}

/** One log record with its line end, as the agent writes it to its console. */
function record(level: Level, src: string, msg: string): string {
  const where = legacy ? src.slice(src.lastIndexOf("/") + 1) : src;
  const text = `${stamp()} [${level}] [${where}] ${msg}\n`;
  return colour ? `\x1b[${COLOURS[level]}m${text}\x1b[0m` : text;
}

function log(level: Level, src: string, msg: string): void {
  process.stdout.write(record(level, src, msg));
}

/** What the agent prints outside its log: the error it ends with. */
function say(text: string): void {
  process.stdout.write(text + "\n");
}

/** Exits once everything written so far has reached the pipe. */
function exitAfterOutput(code: number): never {
  process.stdout.write("", () => process.exit(code));
  // Keep the event loop from running anything else meanwhile.
  return undefined as never;
}

interface ProxyConf {
  name: string;
  type: string;
  localIP: string;
  localPort: number;
  remotePort: number;
  subdomain: string;
  customDomains: string[];
}

/** The local end of a visitor: where it listens for the user's connections. */
interface VisitorConf {
  name: string;
  bindAddr: string;
  bindPort: number;
}

interface Conf {
  serverAddr: string;
  serverPort: number;
  token: string;
  loginFailExit: boolean;
  colour: boolean;
  proxies: ProxyConf[];
  visitors: VisitorConf[];
}

function table(v: TomlValue | undefined): TomlTable {
  return v && typeof v === "object" && !Array.isArray(v) ? v : {};
}

function readConf(path: string): Conf {
  const root = parseToml(readFileSync(path, "utf8"));
  const auth = table(root.auth);
  const list = Array.isArray(root.proxies) ? root.proxies : [];
  const proxies = list.map((raw, i) => {
    const p = table(raw);
    const plugin = table(p.plugin);
    const name = typeof p.name === "string" ? p.name : "";
    const type = typeof p.type === "string" ? p.type : "tcp";
    if (!name) throw new Error(`proxy #${i + 1}: name is required`);
    if (!["tcp", "udp", "http", "https"].includes(type)) throw new Error(`proxy [${name}]: unsupported type ${type}`);
    const localPort = typeof p.localPort === "number" ? p.localPort : 0;
    if (!localPort && typeof plugin.type !== "string") throw new Error(`proxy [${name}]: localPort is required`);
    return {
      name, type,
      localIP: typeof p.localIP === "string" ? p.localIP : "127.0.0.1",
      localPort,
      remotePort: typeof p.remotePort === "number" ? p.remotePort : 0,
      subdomain: typeof p.subdomain === "string" ? p.subdomain : "",
      customDomains: Array.isArray(p.customDomains) ? p.customDomains.filter((d): d is string => typeof d === "string") : [],
    };
  });
  const visitors = (Array.isArray(root.visitors) ? root.visitors : []).map((raw, i) => {
    const v = table(raw);
    const name = typeof v.name === "string" ? v.name : "";
    if (!name) throw new Error(`visitor #${i + 1}: name is required`);
    return {
      name,
      bindAddr: typeof v.bindAddr === "string" ? v.bindAddr : "127.0.0.1",
      bindPort: typeof v.bindPort === "number" ? v.bindPort : 0,
    };
  });
  const logConf = table(root.log);
  return {
    serverAddr: typeof root.serverAddr === "string" ? root.serverAddr : "0.0.0.0",
    serverPort: typeof root.serverPort === "number" ? root.serverPort : 7000,
    token: typeof auth.token === "string" ? auth.token : "",
    loginFailExit: root.loginFailExit !== false,
    colour: (logConf.to ?? "console") === "console" && logConf.disablePrintColor !== true,
    proxies,
    visitors,
  };
}

function tcpForward(p: ProxyConf, runId: string): Server {
  // Half-open on both legs so a client's FIN still lets the answer come back.
  return createServer({ allowHalfOpen: true }, (inbound) => {
    const out = connect({ port: p.localPort, host: p.localIP, allowHalfOpen: true });
    inbound.pipe(out);
    out.pipe(inbound);
    out.on("error", (err) => {
      log("W", "proxy/proxy.go:282", `[${runId}] [${p.name}] connect to local service [${p.localIP}:${p.localPort}] error: ${err.message}`);
      inbound.destroy();
    });
    inbound.on("error", () => out.destroy());
    inbound.on("close", () => out.destroy());
    out.on("close", () => inbound.destroy());
  });
}

function udpForward(p: ProxyConf): UdpSocket {
  const sock = createSocket("udp4");
  const peers = new Map<string, UdpSocket>();
  sock.on("message", (msg, from) => {
    const key = `${from.address}:${from.port}`;
    let up = peers.get(key);
    if (!up) {
      up = createSocket("udp4");
      up.on("message", (reply) => sock.send(reply, from.port, from.address));
      up.on("error", () => peers.delete(key));
      peers.set(key, up);
    }
    up.send(msg, p.localPort, p.localIP);
  });
  return sock;
}

/** What a control connection opened locally, closed when that connection goes. */
type Closers = (() => void)[];

/** Opens the local end of a proxy; resolves with the reason when it cannot. */
function startLocal(p: ProxyConf, runId: string, opened: Closers): Promise<string> {
  return new Promise((resolve) => {
    const fail = (err: NodeJS.ErrnoException) =>
      resolve(err.code === "EADDRINUSE" || err.code === "EACCES" ? "port already used" : err.message);
    if (p.type === "tcp") {
      const srv = tcpForward(p, runId);
      opened.push(() => srv.close());
      srv.once("error", fail);
      srv.listen({ port: p.remotePort, host: "127.0.0.1", exclusive: true }, () => resolve(""));
    } else if (p.type === "udp") {
      const sock = udpForward(p);
      opened.push(() => sock.close());
      sock.once("error", fail);
      sock.bind({ port: p.remotePort, address: "127.0.0.1", exclusive: true }, () => resolve(""));
    } else {
      resolve(""); // http and https are served by the node's virtual hosts
    }
  });
}

/** Opens a visitor's local listener; resolves with the listen error's text when it cannot. */
function startVisitor(v: VisitorConf, opened: Closers): Promise<string> {
  return new Promise((resolve) => {
    const srv = createServer((c) => c.destroy());
    opened.push(() => srv.close());
    srv.once("error", (err: NodeJS.ErrnoException) => {
      const why = err.code === "EADDRINUSE" ? "bind: address already in use" : err.code === "EACCES" ? "bind: permission denied" : err.message;
      resolve(`listen tcp ${v.bindAddr}:${v.bindPort}: ${why}`);
    });
    srv.listen({ port: v.bindPort, host: v.bindAddr, exclusive: true }, () => resolve(""));
  });
}

type Outcome = { kind: "refused" | "failed"; why: string } | { kind: "lost" };

/**
 * One control connection: logs in, registers the proxies and serves them until
 * the connection goes. Resolves with why it ended. Lines carry "[runId] " once
 * a run id is known.
 */
function controlSession(conf: Conf, state: { runId: string }): Promise<Outcome> {
  return new Promise((resolve) => {
    const target = `${conf.serverAddr}:${conf.serverPort}`;
    const sock: Socket = connect(conf.serverPort, conf.serverAddr);
    let loggedIn = false;
    let done = false;
    const pending = new Map<string, ProxyConf>();
    const opened: Closers = [];
    const send = (frame: object) => sock.write(JSON.stringify(frame) + "\n");
    const prefix = () => (state.runId ? `[${state.runId}] ` : "");
    const end = (o: Outcome) => {
      if (done) return;
      done = true;
      clearTimeout(loginTimer);
      sock.destroy();
      for (const close of opened) {
        try {
          close();
        } catch {
          // already closed
        }
      }
      resolve(o);
    };
    const loginTimer = setTimeout(() => end({ kind: "failed", why: `read tcp ${target}: i/o timeout` }), REPLY_TIMEOUT_MS);

    sock.on("connect", () => {
      send({ type: "login", version: VERSION, token: conf.token, os: process.platform, hostname: hostname() });
    });
    sock.on("error", (err: NodeJS.ErrnoException) => {
      const reason = err.code === "ECONNREFUSED" ? "connect: connection refused" : err.message;
      end(loggedIn ? { kind: "lost" } : { kind: "failed", why: `dial tcp ${target}: ${reason}` });
    });
    sock.on("close", () => end(loggedIn ? { kind: "lost" } : { kind: "failed", why: "EOF" }));

    sock.on("data", lineReader(async (line) => {
      let frame: NodeFrame;
      try {
        frame = JSON.parse(line);
      } catch {
        return;
      }
      if (frame.type === "login_resp") {
        clearTimeout(loginTimer);
        if (frame.error) {
          if (!legacy) log("E", "client/service.go:284", `${prefix()}${frame.error}`);
          end({ kind: "refused", why: frame.error });
          return;
        }
        loggedIn = true;
        state.runId = frame.run_id;
        const udp = legacy ? ", server udp port [0]" : "";
        log("I", "client/service.go:290", `${prefix()}login to server success, get run id [${state.runId}]${udp}`);
        if (conf.proxies.length > 0) {
          log("I", "proxy/proxy_manager.go:173", `${prefix()}proxy added: [${conf.proxies.map((p) => p.name).join(" ")}]`);
        }
        for (const p of conf.proxies) {
          pending.set(p.name, p);
          const f: NewProxyFrame = {
            type: "new_proxy", name: p.name, proxy_type: p.type, remote_port: p.remotePort,
            subdomain: p.subdomain, custom_domains: p.customDomains,
          };
          send(f);
        }
        for (const v of conf.visitors) {
          const error = await startVisitor(v, opened);
          if (done) return;
          if (error) log("W", "visitor/visitor_manager.go:105", `${prefix()}start error: ${error}`);
          else log("I", "visitor/visitor_manager.go:108", `${prefix()}start visitor success`);
        }
        return;
      }
      if (frame.type === "new_proxy_resp") {
        const p = pending.get(frame.name);
        if (!p) return;
        pending.delete(frame.name);
        const error = frame.error || (await startLocal(p, state.runId, opened));
        if (done) return;
        if (error) log("W", "client/control.go:170", `${prefix()}[${p.name}] start error: ${error}`);
        else log("I", "client/control.go:172", `${prefix()}[${p.name}] start proxy success`);
        send({ type: "proxy_status", name: p.name, ok: !error, error });
      }
    }));
  });
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Logs in, and after a lost connection logs in again with back-off, like the real agent. */
async function run(path: string): Promise<void> {
  let conf: Conf;
  try {
    conf = readConf(path);
  } catch (err) {
    log("E", "sub/root.go:160", `load frpc config file [${path}] error: ${(err as Error).message}`);
    exitAfterOutput(1);
    return;
  }
  colour = colour && conf.colour;
  log("I", "sub/root.go:142", `start frpc service for config file [${path}]`);

  const state = { runId: "" };
  const prefix = () => (state.runId ? `[${state.runId}] ` : "");
  let everLoggedIn = false;
  let delay = 1000;
  for (let attempt = 0; ; attempt++) {
    if (!legacy) log("I", "client/service.go:259", `${prefix()}try to connect to server...`);
    else if (everLoggedIn) log("I", "client/service.go:150", `${prefix()}try to reconnect to server...`);
    const outcome = await controlSession(conf, state);
    if (outcome.kind === "lost") {
      everLoggedIn = true;
      delay = 1000;
      if (legacy) log("W", "client/control.go:265", `${prefix()}read error: EOF`);
      else log("W", "client/control.go:349", `${prefix()}heartbeat timeout`);
      continue;
    }
    if (!everLoggedIn && conf.loginFailExit) {
      if (legacy) {
        log("W", "client/service.go:104", `login to server failed: ${outcome.why}`);
        say(outcome.why);
      } else {
        log("W", "client/service.go:262", `connect to server error: ${outcome.why}`);
        say(`login to the server failed: ${outcome.why}. With loginFailExit enabled, no additional retries will be attempted`);
      }
      exitAfterOutput(1);
      return;
    }
    const wait = `${delay / 1000}s`;
    if (legacy && everLoggedIn) log("W", "client/service.go:156", `${prefix()}reconnect to server error: ${outcome.why}, wait ${wait} for another retry`);
    else if (legacy) log("W", "client/service.go:104", `login to server failed: ${outcome.why}`);
    else log("W", "client/service.go:262", `${prefix()}connect to server error: ${outcome.why}`);
    await sleep(delay);
    delay = Math.min(delay * 2, MAX_RETRY_MS);
  }
}

/** Prints `count` agent-style lines as fast as the pipe takes them, then idles. */
function flood(count: number): void {
  const runId = "f100d0000000beef";
  const line = (i: number): string => {
    const n = String(i).padStart(7, "0");
    if (i === 0) return record("I", "client/service.go:290", `[${runId}] login to server success, get run id [${runId}]`);
    if (i % 100 === 0) return record("E", "client/control.go:190", `[${runId}] [tcp_flood] work connection closed before response, seq ${n}`);
    if (i % 10 === 0) return record("W", "proxy/proxy.go:282", `[${runId}] [tcp_flood] connect to local service [127.0.0.1:5000] error: connection refused, seq ${n}`);
    return record("I", "proxy/proxy.go:204", `[${runId}] [tcp_flood] get a user connection [127.0.0.1:${40000 + (i % 20000)}], seq ${n}`);
  };
  let i = 0;
  const pump = () => {
    while (i < count) {
      const batch: string[] = [];
      for (const end = Math.min(count, i + 512); i < end; i++) batch.push(line(i));
      if (!process.stdout.write(batch.join(""))) {
        process.stdout.once("drain", pump);
        return;
      }
    }
    log("I", "sub/root.go:142", `flood done: ${count} lines`);
    setInterval(() => {}, 1 << 30);
  };
  pump();
}

function main(argv: string[]): void {
  // A blocked or quarantined agent: gone at once without a word.
  if (MODE === "silent-exit") process.exit(1);
  if (LOG_FORMAT !== "current" && LOG_FORMAT !== "legacy") {
    process.stderr.write(`Error: unknown NV_FAKE_FRPC_LOG_FORMAT ${LOG_FORMAT} (known: current, legacy)\n`);
    process.exit(2);
  }
  if (MODE !== "" && MODE !== "flood") {
    process.stderr.write(`Error: unknown NV_FAKE_FRPC_MODE ${MODE} (known: silent-exit, flood)\n`);
    process.exit(2);
  }

  let config: string | null = null;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "-v" || a === "--version") {
      process.stdout.write(VERSION + "\n");
      return;
    }
    if (a === "-h" || a === "--help") {
      process.stdout.write("frpc is the client of frp (stand-in)\n\nUsage:\n  frpc [-c config.toml] [-v]\n");
      return;
    }
    if (a === "-c" || a === "--config") config = argv[++i] ?? null;
    else if (a.startsWith("-c=") || a.startsWith("--config=")) config = a.slice(a.indexOf("=") + 1);
    else {
      process.stderr.write(`Error: unknown flag: ${a}\n`);
      process.exit(1);
    }
  }
  if (MODE === "flood") {
    const n = Number(process.env.NV_FAKE_FRPC_FLOOD_LINES ?? "10000");
    flood(Number.isFinite(n) && n >= 0 ? Math.floor(n) : 10000);
    return;
  }
  if (!config) {
    process.stderr.write("Error: no configuration file given, use -c <path>\n");
    process.exit(1);
  }
  for (const sig of ["SIGTERM", "SIGINT"] as const) process.on(sig, () => process.exit(0));
  void run(config);
}

main(process.argv.slice(2));
