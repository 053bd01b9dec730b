// The stand-in with a real frps as its node, driven by frp's real client.
import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { connect, createServer, type Server } from "node:net";
import { createServer as createHttpServer, request as httpRequest } from "node:http";
import { connect as tlsConnect } from "node:tls";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { plain, realFrp, Service, until } from "./support";

const frp = realFrp();
if (!frp) console.log("real frp node tests skipped: no frpc/frps in ../shared/frp/bin (set NV_FRP_BIN to a folder holding both)");

/** One run of the real agent on a configuration text; its output lines without colour. */
class RealAgent {
  lines: string[] = [];
  code: number | null | undefined = undefined;
  private proc: ChildProcess;
  constructor(file: string) {
    this.proc = spawn(frp!.frpc, ["-c", file], { stdio: ["ignore", "pipe", "pipe"] });
    let pending = "";
    const take = (c: Buffer) => {
      pending += c.toString("utf8");
      const parts = pending.split("\n");
      pending = parts.pop()!;
      for (const l of parts) if (plain(l).trim()) this.lines.push(plain(l));
    };
    this.proc.stdout!.on("data", take);
    this.proc.stderr!.on("data", take);
    this.proc.on("exit", (code) => (this.code = code));
  }
  saw(text: string, from = 0): boolean {
    return this.lines.slice(from).some((l) => l.includes(text));
  }
  async stop(): Promise<void> {
    if (this.code !== undefined) return;
    const gone = new Promise((r) => this.proc.once("exit", r));
    this.proc.kill("SIGTERM");
    await gone;
  }
}

describe("a real frps as the node", { skip: !frp }, () => {
  const svc = new Service();
  const dir = mkdtempSync(join(tmpdir(), "nv-frps-test-"));
  const agents: RealAgent[] = [];
  let web: Server;
  let webPort = 0;
  let vhost = { http: 0, https: 0 };

  before(async () => {
    await svc.start(["--frps", frp!.frps, "--vhost-http-port", "0", "--vhost-https-port", "0"]);
    const state = (await svc.control("GET", "/__dev/state")).json;
    vhost = { http: state.node.frps.vhost_http_port, https: state.node.frps.vhost_https_port };
    web = createHttpServer((req, res) => res.end(`hello ${req.headers.host}`));
    await new Promise<void>((r) => web.listen(0, "127.0.0.1", r));
    webPort = (web.address() as { port: number }).port;
    execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=sec.edge.norvane.localhost",
      "-keyout", join(dir, "web.key"), "-out", join(dir, "web.crt")], { stdio: "ignore" });
  });
  afterEach(async () => {
    await Promise.all(agents.splice(0).map((a) => a.stop()));
    await svc.control("POST", "/__dev/reset");
  });
  after(async () => {
    web?.close();
    await svc.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  async function config(tunnelId: number): Promise<string> {
    const r = await svc.call("GET", `/user/tunnel/config?tunnel_id=${tunnelId}`);
    assert.equal(r.status, 200, r.text);
    return r.text;
  }

  function write(name: string, text: string): string {
    const file = join(dir, `${name}.toml`);
    writeFileSync(file, text);
    return file;
  }

  function run(name: string, text: string): RealAgent {
    const a = new RealAgent(write(name, text));
    agents.push(a);
    return a;
  }

  async function create(ports: Record<string, unknown>[], node_id = 101): Promise<number> {
    const r = await svc.call("POST", "/user/tunnel/add", { body: { tunnel_name: "真实节点", node_id, port_relation: ports } });
    assert.equal(r.json.code, 10000, r.text);
    return r.json.data.tunnel_id;
  }

  const webPorts = () => [
    { protocol: "tcp", local_port: webPort },
    { protocol: "http", local_port: webPort, sub_domain: "web", domain_id: 1, http_user: "admin", http_pass: "s3cret" },
    { protocol: "https", local_port: webPort, sub_domain: "sec", domain_id: 2, crt_path: join(dir, "web.crt"), key_path: join(dir, "web.key") },
  ];

  test("every seed tunnel's and every created tunnel's configuration passes frpc verify", async () => {
    const created = [await create(webPorts()), await create([{ protocol: "udp", local_port: 53 }, { protocol: "http", local_port: 80, sub_domain: "x", domain_id: 3 }], 102)];
    for (const id of [1001, 1002, 1003, 1004, ...created]) {
      const out = execFileSync(frp!.frpc, ["verify", "-c", write(`verify-${id}`, await config(id))], { encoding: "utf8" });
      assert.match(out, /syntax is ok/, `tunnel ${id}`);
    }
  });

  test("logs in with the tunnel's own credential and serves TCP, HTTP with basic auth and HTTPS through https2http", async () => {
    const id = await create(webPorts());
    const a = run("web", await config(id));
    await until("every proxy started", () => a.lines.filter((l) => l.includes("start proxy success")).length === 3, 15_000);
    const t = (await svc.control("GET", "/__dev/state")).json.tunnels.find((x: any) => x.tunnel_id === id);
    assert.equal(t.status, 1, "the service sees the tunnel online");
    const remote = t.proxy_info[0].remote_port;
    const echoed = await new Promise<string>((resolve, reject) => {
      const s = connect(remote, "127.0.0.1", () => s.write("GET / HTTP/1.0\r\nHost: raw\r\n\r\n"));
      let got = "";
      s.on("data", (c) => (got += c)).on("end", () => resolve(got)).on("error", reject);
    });
    assert.match(echoed, /hello raw/);

    const get = (auth?: string) => new Promise<{ status: number; body: string }>((resolve, reject) => {
      const headers: Record<string, string> = { Host: "web.tun.norvane.localhost" };
      if (auth) headers.Authorization = "Basic " + Buffer.from(auth).toString("base64");
      httpRequest({ host: "127.0.0.1", port: vhost.http, path: "/", headers }, (res) => {
        let body = "";
        res.on("data", (c) => (body += c)).on("end", () => resolve({ status: res.statusCode!, body }));
      }).on("error", reject).end();
    });
    assert.equal((await get()).status, 401);
    assert.equal((await get("admin:wrong")).status, 401);
    assert.deepEqual(await get("admin:s3cret"), { status: 200, body: "hello web.tun.norvane.localhost" });

    const viaTls = await new Promise<string>((resolve, reject) => {
      const s = tlsConnect({ host: "127.0.0.1", port: vhost.https, servername: "sec.edge.norvane.localhost", rejectUnauthorized: false }, () =>
        s.write("GET / HTTP/1.0\r\nHost: sec.edge.norvane.localhost\r\n\r\n"));
      let got = "";
      s.on("data", (c) => (got += c)).on("end", () => resolve(got)).on("error", reject);
    });
    assert.match(viaTls, /hello sec\.edge\.norvane\.localhost/);
  });

  test("refuses at login a credential of another tunnel, of a deleted tunnel, or on a node marked down", async () => {
    const own = await config(1004);
    const cases: [string, string, RegExp][] = [
      ["another tunnel's credential", own.replace(/tunnel_token = "[^"]*"/, 'tunnel_token = "nvt_1001_5f1c9a7e2b"'), /token in login doesn't match/],
      ["a deleted tunnel's credential", own.replace(/tunnel_token = "[^"]*"/, 'tunnel_token = "nvt_1006_3d5b8e6a22"'), /token in login doesn't match/],
      ["a wrong node token", own.replace(/auth\.token = "[^"]*"/, 'auth.token = "stale"'), /token in login doesn't match/],
    ];
    for (const [name, text, reason] of cases) {
      const a = run(name, text);
      await until(`${name}: the agent gives up`, () => a.code !== undefined, 10_000);
      assert.equal(a.code, 1, name);
      assert.match(a.lines.at(-1)!, /^login to the server failed: /, name);
      assert.match(a.lines.at(-1)!, reason, name);
    }
    await svc.control("POST", "/__dev/node", { node_id: 301, down: true });
    const down = run("down", own);
    await until("a login on a node that is down ends", () => down.code !== undefined, 10_000);
    assert.match(down.lines.at(-1)!, /node is offline/);
  });

  test("refuses proxies the tunnel does not hold, beyond the plan, and ports the node cannot give; the rest start", async () => {
    const taken = createServer();
    await new Promise<void>((r) => taken.listen(27021, "127.0.0.1", r));
    try {
      const id = await create([27020, 27021, 27022, 27023].map((remote_port) => ({ protocol: "tcp", local_port: webPort, remote_port })));
      await svc.control("POST", "/__dev/user", { plan_info: { tunnel_peer_port_limit: 3 } });
      const [first, second, third, fourth] = (await svc.control("GET", "/__dev/state")).json.tunnels.find((x: any) => x.tunnel_id === id).proxy_info;
      const text = (await config(id))
        .replace("remotePort = 27022", "remotePort = 28022")
        + '\n[[proxies]]\nname = "tcp_9999"\ntype = "tcp"\nlocalPort = 1\nremotePort = 27005\n';
      const a = run("refusals", text);
      const results = await until("every proxy answered", () => {
        const r = new Map<string, string>();
        for (const l of a.lines) {
          const m = /\[(\w+)\] (start proxy success|start error: .*)$/.exec(l);
          if (m) r.set(m[1], m[2]);
        }
        return r.size === 5 ? r : undefined;
      }, 15_000);
      assert.deepEqual(Object.fromEntries(results), {
        [first.proxy_name]: "start proxy success",
        [second.proxy_name]: "start error: port unavailable",
        [third.proxy_name]: "start error: remote port must be 27022",
        [fourth.proxy_name]: "start error: the plan allows 3 ports per tunnel",
        tcp_9999: "start error: proxy not found in tunnel configuration",
      });
    } finally {
      taken.close();
    }
  });

  test("a node marked down drops its agents, which log in again by themselves once it is back", async () => {
    const a = run("comeback", await config(1004));
    await until("the first login", () => a.saw("start proxy success"), 15_000);
    const mark = a.lines.length;
    await svc.control("POST", "/__dev/node", { node_id: 301, down: true });
    await until("the agent loses the node", () => a.saw("connect to server error", mark), 15_000);
    await svc.control("POST", "/__dev/node", { node_id: 301, down: false });
    await until("the agent back on the node", () => a.saw("login to server success", mark), 40_000);
    assert.equal(a.code, undefined, "the agent itself never ended");
  });
});
