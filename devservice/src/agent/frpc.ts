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
const REPLY_TIMEOUT_MS = 10_000;

function stamp(): string {
  const d = new Date();
  const p = (n: number, w = 2) => String(n).padStart(w, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}.${p(d.getMilliseconds(), 3)}`;
}

function log(level: "I" | "W" | "E" | "D", src: string, msg: string): void {
  process.stdout.write(`${stamp()} [${level}] [${src}] ${msg}\n`);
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

interface Conf {
  serverAddr: string;
  serverPort: number;
  token: string;
  proxies: ProxyConf[];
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
  return {
    serverAddr: typeof root.serverAddr === "string" ? root.serverAddr : "0.0.0.0",
    serverPort: typeof root.serverPort === "number" ? root.serverPort : 7000,
    token: typeof auth.token === "string" ? auth.token : "",
    proxies,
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

/** Opens the local end of a proxy; resolves with the reason when it cannot. */
function startLocal(p: ProxyConf, runId: string): Promise<string> {
  return new Promise((resolve) => {
    const fail = (err: NodeJS.ErrnoException) =>
      resolve(err.code === "EADDRINUSE" || err.code === "EACCES" ? "port already used" : err.message);
    if (p.type === "tcp") {
      const srv = tcpForward(p, runId);
      srv.once("error", fail);
      srv.listen({ port: p.remotePort, host: "127.0.0.1", exclusive: true }, () => resolve(""));
    } else if (p.type === "udp") {
      const sock = udpForward(p);
      sock.once("error", fail);
      sock.bind({ port: p.remotePort, address: "127.0.0.1", exclusive: true }, () => resolve(""));
    } else {
      resolve(""); // http and https are served by the node's virtual hosts
    }
  });
}

function run(path: string): void {
  let conf: Conf;
  try {
    conf = readConf(path);
  } catch (err) {
    log("E", "sub/root.go:160", `load frpc config file [${path}] error: ${(err as Error).message}`);
    exitAfterOutput(1);
    return;
  }
  log("I", "sub/root.go:142", `start frpc service for config file [${path}]`);

  const target = `${conf.serverAddr}:${conf.serverPort}`;
  const sock: Socket = connect(conf.serverPort, conf.serverAddr);
  let runId = "";
  let ended = false;
  const pending = new Map<string, ProxyConf>();
  const send = (frame: object) => sock.write(JSON.stringify(frame) + "\n");

  const finish = (code: number) => {
    if (ended) return;
    ended = true;
    sock.destroy();
    exitAfterOutput(code);
  };

  const loginTimer = setTimeout(() => {
    log("E", "client/service.go:304", `login to server failed: i/o timeout`);
    finish(1);
  }, REPLY_TIMEOUT_MS);

  sock.on("connect", () => {
    send({ type: "login", version: VERSION, token: conf.token, os: process.platform, hostname: hostname() });
  });

  sock.on("error", (err: NodeJS.ErrnoException) => {
    if (ended) return;
    clearTimeout(loginTimer);
    const reason = err.code === "ECONNREFUSED" ? "connect: connection refused" : err.message;
    if (!runId) {
      log("W", "client/service.go:317", `connect to server error: dial tcp ${target}: ${reason}`);
      log("E", "client/service.go:304", `login to server failed: dial tcp ${target}: ${reason}`);
    } else {
      log("E", "client/service.go:225", `[${runId}] connect to server error: ${reason}`);
    }
    finish(1);
  });

  sock.on("close", () => {
    if (ended) return;
    clearTimeout(loginTimer);
    if (!runId) {
      log("E", "client/service.go:304", "login to server failed: EOF");
    } else {
      log("W", "client/control.go:252", `[${runId}] control writer is closing`);
      log("E", "client/service.go:225", `[${runId}] connect to server error: EOF`);
    }
    finish(1);
  });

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
        log("E", "client/service.go:304", `login to server failed: ${frame.error}`);
        finish(1);
        return;
      }
      runId = frame.run_id;
      log("I", "client/service.go:295", `[${runId}] login to server success, get run id [${runId}]`);
      if (conf.proxies.length > 0) {
        log("I", "proxy/proxy_manager.go:173", `[${runId}] proxy added: [${conf.proxies.map((p) => p.name).join(" ")}]`);
      }
      for (const p of conf.proxies) {
        pending.set(p.name, p);
        const f: NewProxyFrame = {
          type: "new_proxy", name: p.name, proxy_type: p.type, remote_port: p.remotePort,
          subdomain: p.subdomain, custom_domains: p.customDomains,
        };
        send(f);
      }
      return;
    }
    if (frame.type === "new_proxy_resp") {
      const p = pending.get(frame.name);
      if (!p) return;
      pending.delete(frame.name);
      const error = frame.error || (await startLocal(p, runId));
      if (ended) return;
      if (error) log("W", "client/control.go:170", `[${runId}] [${p.name}] start error: ${error}`);
      else log("I", "client/control.go:168", `[${runId}] [${p.name}] start proxy success`);
      send({ type: "proxy_status", name: p.name, ok: !error, error });
    }
  }));
}

/** Prints `count` agent-style lines as fast as the pipe takes them, then idles. */
function flood(count: number): void {
  const runId = "f100d0000000beef";
  const line = (i: number): string => {
    const n = String(i).padStart(7, "0");
    if (i === 0) return `${stamp()} [I] [client/service.go:295] [${runId}] login to server success, get run id [${runId}]`;
    if (i % 100 === 0) return `${stamp()} [E] [client/control.go:190] [${runId}] [tcp_flood] work connection closed before response, seq ${n}`;
    if (i % 10 === 0) return `${stamp()} [W] [proxy/proxy.go:282] [${runId}] [tcp_flood] connect to local service [127.0.0.1:5000] error: connection refused, seq ${n}`;
    return `${stamp()} [I] [proxy/proxy.go:204] [${runId}] [tcp_flood] get a user connection [127.0.0.1:${40000 + (i % 20000)}], seq ${n}`;
  };
  let i = 0;
  const pump = () => {
    while (i < count) {
      const batch: string[] = [];
      for (const end = Math.min(count, i + 512); i < end; i++) batch.push(line(i));
      if (!process.stdout.write(batch.join("\n") + "\n")) {
        process.stdout.once("drain", pump);
        return;
      }
    }
    process.stdout.write(`${stamp()} [I] [sub/root.go:142] flood done: ${count} lines\n`);
    setInterval(() => {}, 1 << 30);
  };
  pump();
}

function main(argv: string[]): void {
  // A blocked or quarantined agent: gone at once without a word.
  if (MODE === "silent-exit") process.exit(1);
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
  run(config);
}

main(process.argv.slice(2));
