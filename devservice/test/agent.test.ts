import { after, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { connect, createServer, type Server } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { AGENT, classify, plain, Service, until } from "./support";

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
const LEGACY_SHAPE = /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d \[[IWE]\] \[\w+\.go:\d+\] /;
// The current agent on a console: each record with its line end inside one colour.
const COLOURED_RECORD = /\x1b\[1;3([134])m([^\x1b\n]*)\n\x1b\[0m/y;
const LEVEL_COLOUR: Record<string, string> = { I: "4", W: "3", E: "1" };

/** The whole output as coloured records and untagged lines; throws on anything else. */
function records(raw: string): { colour: string | null; text: string }[] {
  const out: { colour: string | null; text: string }[] = [];
  let at = 0;
  while (at < raw.length) {
    COLOURED_RECORD.lastIndex = at;
    const m = COLOURED_RECORD.exec(raw);
    if (m) {
      out.push({ colour: m[1], text: m[2] });
      at = COLOURED_RECORD.lastIndex;
      continue;
    }
    const end = raw.indexOf("\n", at);
    assert.ok(end >= 0, `unterminated output at ${JSON.stringify(raw.slice(at, at + 80))}`);
    const text = raw.slice(at, end);
    assert.ok(!text.includes("\x1b"), `stray colour in ${JSON.stringify(text)}`);
    out.push({ colour: null, text });
    at = end + 1;
  }
  return out;
}

class Agent {
  lines: string[] = [];
  raw = "";
  code: number | null | undefined = undefined;
  private proc;
  constructor(args: string[], env: Record<string, string> = {}) {
    this.proc = spawn(AGENT, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let pending = "";
    const take = (c: Buffer) => {
      pending += c.toString("utf8");
      this.raw += c.toString("utf8");
      const parts = pending.split("\n");
      pending = parts.pop()!;
      this.lines.push(...parts.filter((l) => plain(l).trim()));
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

  test("flood mode prints the requested number of coloured records", async () => {
    const a = new Agent(["-c", "/unused.toml"], { NV_FAKE_FRPC_MODE: "flood", NV_FAKE_FRPC_FLOOD_LINES: "3000" });
    await a.waitFor("flood end", (l) => l.includes("flood done"));
    a.kill();
    const recs = records(a.raw);
    assert.equal(recs.length, 3001);
    assert.ok(recs.every((r) => LINE_SHAPE.test(r.text) && r.colour === LEVEL_COLOUR[r.text.charAt(25)]), a.raw.slice(0, 400));
  });

  test("an unknown log format is refused", async () => {
    const a = new Agent(["-c", "/unused.toml"], { NV_FAKE_FRPC_LOG_FORMAT: "json" });
    assert.equal(await a.exited(), 2);
    assert.match(a.lines.join("\n"), /unknown NV_FAKE_FRPC_LOG_FORMAT json/);
  });
});

describe("running a tunnel", () => {
  test("a lost connection is reported and the agent logs in again once the node is back", async () => {
    const remote = await freeRemotePort();
    const { path } = await tunnelConfig(remote);
    for (const [format, lostLine, retryError] of [
      ["current", /\[W\] \[client\/control\.go:\d+\] \[[0-9a-f]{16}\] heartbeat timeout$/, /\[[0-9a-f]{16}\] connect to server error: EOF$/],
      ["legacy", /\[W\] \[control\.go:\d+\] \[[0-9a-f]{16}\] read error: EOF$/, /\[[0-9a-f]{16}\] reconnect to server error: EOF, wait 1s for another retry$/],
    ] as const) {
      const a = new Agent(["-c", path], { NV_FAKE_FRPC_LOG_FORMAT: format });
      try {
        await a.waitFor("login", (l) => l.includes("login to server success"));
        await svc.control("POST", "/__dev/node", { node_id: 101, down: true });
        const lost = await a.waitFor("lost line", (l) => lostLine.test(plain(l)));
        assert.equal(classify(lost).lost, true);
        const failed = await a.waitFor("failed retry", (l) => retryError.test(plain(l)));
        assert.equal(classify(failed).status, "errored");
        await svc.control("POST", "/__dev/node", { node_id: 101, down: false });
        await until("second login", () => a.lines.filter((l) => l.includes("login to server success")).length >= 2 || undefined);
        // The agent's own lines say why, should its proxies not come back.
        await until("proxies again", () => a.lines.filter((l) => classify(l).proxy?.[1]).length >= 4 || undefined, 30_000).catch((e: Error) => {
          throw new Error(`${e.message}\n${a.lines.join("\n")}`);
        });
        assert.equal(a.code, undefined, "the agent keeps running");
        const retries = a.lines.filter((l) => plain(l).includes(format === "current" ? "try to connect to server..." : "try to reconnect to server..."));
        assert.ok(retries.length >= 2 && retries.every((l) => classify(l).lost), a.lines.join("\n"));
      } finally {
        a.kill();
        await svc.control("POST", "/__dev/node", { node_id: 101, down: false });
      }
    }
  });

  test("logs in, reports each proxy in the core's terms and carries TCP end to end", async () => {
    const remote = await freeRemotePort();
    const { id, path, names } = await tunnelConfig(remote);
    const a = new Agent(["-c", path]);
    try {
      await until("both proxies", () => a.lines.filter((l) => classify(l).proxy).length === 2 || undefined);
      assert.ok(records(a.raw).every((r) => r.colour && LINE_SHAPE.test(r.text)), a.raw);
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
      assert.deepEqual(classify(line), { level: "WARN", status: null, proxy: [names[0], false], lost: false });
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

  test("a refused login and an unreachable node end the agent with an untagged errored last line", async () => {
    const remote = await freeRemotePort();
    const { path } = await tunnelConfig(remote);
    const closed = await freeRemotePort();
    writeFileSync(join(dir, "gone.toml"), `serverAddr = "127.0.0.1"\nserverPort = ${closed}\nauth.token = "x"\n`);
    const refusal = "dial tcp 127.0.0.1:" + closed + ": connect: connection refused";
    const rows = [
      { format: "current", conf: path, last: "login to the server failed: 账号已被停用. With loginFailExit enabled, no additional retries will be attempted" },
      { format: "current", conf: join(dir, "gone.toml"), last: `login to the server failed: ${refusal}. With loginFailExit enabled, no additional retries will be attempted` },
      { format: "legacy", conf: path, last: "账号已被停用", before: "login to server failed: 账号已被停用" },
      { format: "legacy", conf: join(dir, "gone.toml"), last: refusal, before: `login to server failed: ${refusal}` },
    ];
    await svc.control("POST", "/__dev/scenario", { refuse_login: { reason: "账号已被停用" } });
    for (const row of rows) {
      const a = new Agent(["-c", row.conf], { NV_FAKE_FRPC_LOG_FORMAT: row.format });
      assert.equal(await a.exited(), 1);
      const recs = records(a.raw);
      const last = recs.at(-1)!;
      assert.deepEqual(last, { colour: null, text: row.last }, a.raw);
      if (row.format === "current") {
        assert.ok(recs.slice(0, -1).every((r) => r.colour && LINE_SHAPE.test(r.text)), a.raw);
        assert.ok(recs.some((r) => r.text.includes("[I] [client/service.go:") && r.text.endsWith("try to connect to server...")));
        assert.ok(recs.some((r) => /\[W\] \[client\/service\.go:\d+\] connect to server error: /.test(r.text)), a.raw);
        assert.deepEqual(classify(a.lines.at(-1)!), { level: "ERR", status: "errored", proxy: null, lost: false });
      } else {
        assert.ok(recs.every((r) => r.colour === null) && recs.slice(0, -1).every((r) => LEGACY_SHAPE.test(r.text)), a.raw);
        assert.match(recs.at(-2)!.text, new RegExp(`\\[W\\] \\[service\\.go:\\d+\\] ${row.before!.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`));
        assert.equal(classify(recs.at(-2)!.text).status, "errored");
      }
    }
  });

  test("a visitor whose local port is taken reports a start error that names no proxy", async () => {
    const remote = await freeRemotePort();
    const { path } = await tunnelConfig(remote);
    const squatter = createServer();
    await new Promise<void>((r) => squatter.listen(0, "127.0.0.1", r));
    const taken = (squatter.address() as { port: number }).port;
    writeFileSync(path, `${readFileSync(path, "utf8")}\n\n[[visitors]]\nname = "peer"\ntype = "stcp"\nserverName = "x"\nbindAddr = "127.0.0.1"\nbindPort = ${taken}\n`);
    const a = new Agent(["-c", path]);
    try {
      const line = plain(await a.waitFor("visitor start error", (l) => l.includes("start error")));
      assert.match(line, new RegExp(`\\[W\\] \\[visitor/visitor_manager\\.go:\\d+\\] \\[[0-9a-f]{16}\\] start error: listen tcp 127\\.0\\.0\\.1:${taken}: bind: address already in use$`));
      assert.deepEqual(classify(line), { level: "WARN", status: null, proxy: null, lost: false });
    } finally {
      a.kill();
      squatter.close();
    }
  });
});
