import { createServer as createHttps } from "node:https";
import { createServer as createHttp, type Server as HttpServer } from "node:http";
import { createServer as createNetServer, type Server as NetServer, type AddressInfo } from "node:net";
import { existsSync, readFileSync } from "node:fs";
import { homedir } from "node:os";
import { join, resolve } from "node:path";
import { ensureCerts } from "./certs";
import { apiHandler } from "./http";
import { dashboardHandler } from "./dashboard";
import { FrpsNode } from "./frps";
import { nodeServer } from "./node";
import { ServiceState } from "./state";
import { UpdateHost } from "./updates";

const USAGE = `usage: devservice/start [--data DIR] [--api-port N] [--dash-port N] [--node-port N]
                        [--frps PATH [--vhost-http-port N] [--vhost-https-port N] [--frps-heartbeat-timeout S]]
  Ports default to 18443 (API, https), 18080 (dashboard, http) and 17000 (stand-in node).
  --frps runs that frp server as the node (vhost ports default to 17080 and 17443);
  --frps-heartbeat-timeout: the seconds it keeps the session of an agent it no longer hears from.
  Port 0 picks a free port; the ready line names the ports in use.`;

interface Options {
  data: string;
  apiPort: number;
  dashPort: number;
  nodePort: number;
  frps: string | null;
  vhostHttpPort: number;
  vhostHttpsPort: number;
  frpsHeartbeatTimeout: number | null;
}

function die(msg: string): never {
  process.stderr.write(`devservice: ${msg}\n`);
  process.exit(2);
}

function parseArgs(argv: string[]): Options {
  const cache = process.env.XDG_CACHE_HOME || join(homedir(), ".cache");
  const o: Options = { data: join(cache, "norvane-devservice"), apiPort: 18443, dashPort: 18080, nodePort: 17000,
    frps: null, vhostHttpPort: 17080, vhostHttpsPort: 17443, frpsHeartbeatTimeout: null,
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "-h" || a === "--help") {
      process.stdout.write(USAGE + "\n");
      process.exit(0);
    }
    const [flag, inline] = a.includes("=") ? [a.slice(0, a.indexOf("=")), a.slice(a.indexOf("=") + 1)] : [a, undefined];
    if (!["--data", "--api-port", "--dash-port", "--node-port", "--frps", "--vhost-http-port", "--vhost-https-port", "--frps-heartbeat-timeout"].includes(flag)) die(`unknown argument ${a}\n${USAGE}`);
    const value = inline ?? argv[++i];
    if (value === undefined) die(`${flag} needs a value\n${USAGE}`);
    const port = () => {
      const n = Number(value);
      if (!/^\d+$/.test(value) || n > 65535) die(`${flag}: not a port number: ${value}`);
      return n;
    };
    switch (flag) {
      case "--data": o.data = resolve(value); break;
      case "--api-port": o.apiPort = port(); break;
      case "--dash-port": o.dashPort = port(); break;
      case "--node-port": o.nodePort = port(); break;
      case "--frps": o.frps = resolve(value); break;
      case "--vhost-http-port": o.vhostHttpPort = port(); break;
      case "--vhost-https-port": o.vhostHttpsPort = port(); break;
      case "--frps-heartbeat-timeout":
        if (!/^[1-9]\d{0,4}$/.test(value)) die(`${flag}: not a number of seconds: ${value}`);
        o.frpsHeartbeatTimeout = Number(value);
        break;
    }
  }
  return o;
}

function listen(server: HttpServer | NetServer, port: number, what: string): Promise<number> {
  return new Promise((ok, fail) => {
    server.once("error", (err: NodeJS.ErrnoException) => {
      fail(new Error(err.code === "EADDRINUSE" ? `${what} port ${port} is already in use` : `${what} port ${port}: ${err.message}`));
    });
    server.listen(port, "127.0.0.1", () => ok((server.address() as AddressInfo).port));
  });
}

// frps takes port numbers, not listeners: find a free one for a 0 and hand it over.
function concretePort(port: number, what: string): Promise<number> {
  if (port !== 0) return Promise.resolve(port);
  const probe = createNetServer();
  return listen(probe, 0, what).then((p) => new Promise((ok) => probe.close(() => ok(p))));
}

async function startFrps(o: Options, state: ServiceState): Promise<FrpsNode> {
  if (!existsSync(o.frps!)) die(`--frps: no such file ${o.frps}`);
  state.node.port = await concretePort(o.nodePort, "frps node");
  const node = new FrpsNode(
    state, o.frps!, join(o.data, "frps"), state.node.port,
    await concretePort(o.vhostHttpPort, "frps vhost http"), await concretePort(o.vhostHttpsPort, "frps vhost https"),
    o.frpsHeartbeatTimeout,
  );
  state.frps = node.info;
  await node.start();
  return node;
}

async function main(): Promise<void> {
  const o = parseArgs(process.argv.slice(2));
  let certs;
  try {
    certs = ensureCerts(join(o.data, "certs"));
  } catch (err) {
    die(`cannot create certificates in ${join(o.data, "certs")} (is openssl installed?): ${(err as Error).message}`);
  }

  const node = { addr: "127.0.0.1", port: o.nodePort };
  const state = new ServiceState(node);
  const nodeSrv = o.frps ? null : nodeServer(state);
  let updates: UpdateHost;
  try {
    updates = new UpdateHost(join(o.data, "update"));
  } catch (err) {
    die(`cannot create the update signing keys in ${join(o.data, "update")} (is minisign installed?): ${(err as Error).message}`);
  }
  const api = createHttps({ cert: readFileSync(certs.cert), key: readFileSync(certs.key) }, apiHandler(state, updates));
  const dash = createHttp(dashboardHandler(state));
  // Sign-in and config requests may be held open on purpose by the delay scenarios.
  api.requestTimeout = 0;

  let apiPort: number, dashPort: number;
  let frps: FrpsNode | null = null;
  try {
    if (nodeSrv) node.port = await listen(nodeSrv, o.nodePort, "stand-in node");
    else frps = await startFrps(o, state);
    apiPort = await listen(api, o.apiPort, "API");
    dashPort = await listen(dash, o.dashPort, "dashboard");
  } catch (err) {
    die((err as Error).message);
  }

  const stop = async () => {
    if (frps) await frps.stop();
    else for (const s of state.live.values()) s.close();
    api.close();
    dash.close();
    nodeSrv?.close();
    process.exit(0);
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);

  process.stdout.write(`ready https://api.norvane.localhost:${apiPort} http://dash.norvane.localhost:${dashPort} ${certs.ca}\n`);
}

main().catch((err) => die(String(err?.stack ?? err)));
