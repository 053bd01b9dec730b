import { after, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { connect, createServer, type Server } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { AGENT, classify, Service, until } from "./support";

const svc = new Service();
const dir = mkdtempSync(join(tmpdir(), "nv-agent-test-"));
let echo: Server;
let echoPort = 0;

before(async () => {
  await svc.start();
  echo = createServer((s) => s.pipe(s));
  await new Promise<void>((r) => echo.listen(0, "127.0.0.1", r));
  echoPort = (echo.address() as { port: number }).port;
});
after(async () => {
  echo.close();
  await svc.stop();
  rmSync(dir, { recursive: true, force: true });
});
beforeEach(() => svc.control("POST", "/__dev/reset"));

const LINE_SHAPE = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[[IWED]\] \[[\w/]+\.go:\d+\] /;

class Agent {
  lines: string[] = [];
  code: number | null | undefined = undefined;
  private proc;
  constructor(args: string[], env: Record<string, string> = {}) {
    this.proc = spawn(AGENT, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let pending = "";
    const take = (c: Buffer) => {
      pending += c.toString("utf8");
      const parts = pending.split("\n");
      pending = parts.pop()!;
      this.lines.push(...parts.filter((l) => l.trim()));
    };
    this.proc.stdout.on("data", take);
    this.proc.stderr.on("data", take);
    this.proc.on("exit", (code) => (this.code = code));
  }
  waitFor(what: string, pred: (line: string) => boolean): Promise<string> {
    return until(what, () => this.lines.find(pred));
  }
  exited(): Promise<number | null> {
    return until("agent exit", () => (this.code === undefined ? undefined : { code: this.code })).then((x) => x.code);
  }
  kill(): void {
    this.proc.kill("SIGKILL");
  }
}

/** A remote port in node 101's range that nothing on this machine listens on right now. */
async function freeRemotePort(): Promise<number> {
  for (;;) {
    const port = 27050 + Math.floor(Math.random() * 100);
    const free = await new Promise<boolean>((r) => {
      const s = createServer();
      s.once("error", () => r(false));
      s.listen(port, "127.0.0.1", () => s.close(() => r(true)));
    });
    if (free) return port;
  }
}

/** Creates a tunnel on node 101 with one TCP port to the echo server and writes its configuration. */
async function tunnelConfig(remote: number): Promise<{ id: number; path: string; names: string[] }> {
  const made = await svc.call("POST", "/user/tunnel/add", {
    body: {
      tunnel_name: "agent", node_id: 101,
      port_relation: [
        { protocol: "tcp", local_ip: "127.0.0.1", local_port: echoPort, remote_port: remote },
        { protocol: "http", local_ip: "127.0.0.1", local_port: 8080, sub_domain: `t${remote}`, domain_id: 1 },
      ],
    },
  });
  assert.equal(made.json.code, 10000, made.text);
  const id = made.json.data.tunnel_id;
  const conf = await svc.call("GET", `/user/tunnel/config?tunnel_id=${id}`);
  const path = join(dir, `${id}.toml`);
  writeFileSync(path, conf.text);
  return { id, path, names: (await detail(id)).proxy_info.map((p: any) => p.proxy_name) };
}

async function detail(id: number) {
  return (await svc.call("GET", `/user/tunnel/detail?tunnel_id=${id}`)).json.data;
}

describe("command line", () => {
  test("-v prints the version, which tests may override", async () => {
    for (const [env, want] of [[{}, "0.71.0"], [{ NV_FAKE_FRPC_VERSION: "0.52.3" }, "0.52.3"]] as const) {
      const a = new Agent(["-v"], env);
      assert.equal(await a.exited(), 0);
      assert.deepEqual(a.lines, [want]);
    }
  });

  test("a blocked agent exits at once without a word", async () => {
    const a = new Agent(["-c", "/nonexistent.toml"], { NV_FAKE_FRPC_MODE: "silent-exit" });
    assert.notEqual(await a.exited(), 0);
    assert.deepEqual(a.lines, []);
  });

  test("flood mode prints the requested number of lines", async () => {
    const a = new Agent(["-c", "/unused.toml"], { NV_FAKE_FRPC_MODE: "flood", NV_FAKE_FRPC_FLOOD_LINES: "3000" });
    await a.waitFor("flood end", (l) => l.includes("flood done"));
    a.kill();
    assert.equal(a.lines.length, 3001);
    assert.ok(a.lines.every((l) => LINE_SHAPE.test(l)));
  });
});

describe("running a tunnel", () => {
  test("logs in, reports each proxy in the core's terms and carries TCP end to end", async () => {
    const remote = await freeRemotePort();
    const { id, path, names } = await tunnelConfig(remote);
    const a = new Agent(["-c", path]);
    try {
      await until("both proxies", () => a.lines.filter((l) => classify(l).proxy).length === 2 || undefined);
      assert.ok(a.lines.every((l) => LINE_SHAPE.test(l)), a.lines.join("\n"));
      const seen = a.lines.map(classify);
      assert.ok(seen.some((c) => c.status === "running" && c.level === "OK"));
      assert.deepEqual(seen.filter((c) => c.proxy).map((c) => c.proxy).sort(), names.map((n) => [n, true]).sort());

      const online = await detail(id);
      assert.equal(online.status, 1);
      assert.ok(online.tun_conns_info.created_time > 0);
      await until("ports online", async () => (await detail(id)).proxy_info.every((p: any) => p.status === 1) || undefined);

      const reply = await new Promise<string>((resolve, reject) => {
        const s = connect(remote, "127.0.0.1", () => s.end("穿透 ping"));
        let got = "";
        s.on("data", (c) => (got += c));
        s.on("end", () => resolve(got));
        s.on("error", reject);
      });
      assert.equal(reply, "穿透 ping");
    } finally {
      a.kill();
    }
    await until("tunnel offline after the agent died", async () => (await detail(id)).status === 0 || undefined);
  });

  test("a remote port already taken on this machine is that proxy's start error", async () => {
    const remote = await freeRemotePort();
    const { id, path, names } = await tunnelConfig(remote);
    const squatter = createServer();
    await new Promise<void>((r) => squatter.listen(remote, "127.0.0.1", r));
    const a = new Agent(["-c", path]);
    try {
      const line = await a.waitFor("start error", (l) => l.includes("start error"));
      assert.deepEqual(classify(line), { level: "WARN", status: null, proxy: [names[0], false] });
      assert.match(line, /port already used/);
      await until("port reported down", async () => {
        const ports = (await detail(id)).proxy_info;
        return (ports[0].status === 0 && ports[1].status === 1) || undefined;
      });
    } finally {
      a.kill();
      squatter.close();
    }
  });

  test("refused login, node down and an unreachable node end the agent with an errored line", async () => {
    const remote = await freeRemotePort();
    const { path } = await tunnelConfig(remote);
    const errored = (a: Agent) => a.lines.map(classify).filter((c) => c.status === "errored");

    await svc.control("POST", "/__dev/scenario", { refuse_login: { reason: "账号已被停用" } });
    const refused = new Agent(["-c", path]);
    assert.notEqual(await refused.exited(), 0);
    assert.ok(refused.lines.some((l) => /login to.*server failed: 账号已被停用/.test(l)), refused.lines.join("\n"));
    assert.equal(errored(refused).length > 0, true);
    await svc.control("POST", "/__dev/scenario", { refuse_login: null });

    const dropped = new Agent(["-c", path]);
    await dropped.waitFor("login", (l) => l.includes("login to server success"));
    await svc.control("POST", "/__dev/node", { node_id: 101, down: true });
    assert.notEqual(await dropped.exited(), 0);
    assert.ok(dropped.lines.some((l) => l.includes("connect to server error")), dropped.lines.join("\n"));

    const closed = await freeRemotePort();
    writeFileSync(join(dir, "gone.toml"), `serverAddr = "127.0.0.1"\nserverPort = ${closed}\nauth.token = "x"\n`);
    const unreachable = new Agent(["-c", join(dir, "gone.toml")]);
    assert.notEqual(await unreachable.exited(), 0);
    assert.ok(unreachable.lines.some((l) => l.includes("connect to server error")));
    assert.ok(unreachable.lines.some((l) => classify(l).level === "ERR"));
  });
});
