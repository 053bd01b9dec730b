import { after, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { parseToml } from "../src/agent/toml";
import { Service } from "./support";

const svc = new Service();
before(() => svc.start());
after(() => svc.stop());
beforeEach(() => svc.control("POST", "/__dev/reset"));

const s256 = (v: string) => createHash("sha256").update(v).digest("base64url");

describe("envelope and authentication", () => {
  const reads = [
    "/user/userInfo", "/user/dashChart", "/user/dashData", "/user/tunnel/list", "/user/node/able",
    "/user/tunnel/nodeView", "/user/planget", "/user/domain/list", "/user/tunnel/detail?tunnel_id=1001",
    "/user/tunnel/trafficList?tun_id=1001", "/user/tunnel/conns?tun_id=1001",
  ];

  test("every read answers an envelope: 30001 without a key, 30005 with an unknown one, 10000 with the seed key", async () => {
    for (const path of reads) {
      for (const [key, code] of [[null, 30001], ["nvk_not_issued", 30005], [undefined, 10000]] as const) {
        const a = await svc.call("GET", path, { key });
        assert.deepEqual(Object.keys(a.json ?? {}).sort(), ["code", "data", "msg"], `${path}: ${a.text}`);
        assert.equal(a.json.code, code, `${path} with key ${key}`);
        assert.equal(typeof a.json.msg, "string");
        if (code === 10000) assert.notEqual(a.json.data, null, path);
      }
    }
  });

  test("expired keys answer 30005 until a fresh key is issued", async () => {
    await svc.control("POST", "/__dev/expire-keys");
    assert.equal((await svc.call("GET", "/user/userInfo")).json.code, 30005);
    const { key } = (await svc.control("POST", "/__dev/session")).json;
    assert.equal((await svc.call("GET", "/user/userInfo", { key })).json.code, 10000);
  });

  test("unknown paths, wrong methods and broken JSON bodies are refused with an envelope", async () => {
    assert.equal((await svc.call("GET", "/user/nothing")).status, 404);
    assert.equal((await svc.call("DELETE", "/user/userInfo")).status, 405);
    const broken = await svc.call("POST", "/user/tunnel/add", { body: "{not json" });
    assert.equal(broken.json.code, 20001);
    assert.match(broken.json.msg, /JSON/);
  });

  test("the secret-key endpoint reveals the caller's key", async () => {
    const a = await svc.call("GET", "/account/secretkey");
    assert.equal(a.json.code, 10000);
    assert.equal(a.json.data.secret_key, "nvk_dev_0123456789abcdef0123456789abcdef");
  });
});

describe("browser sign-in", () => {
  async function authorize(challenge: string, extra = ""): Promise<URL> {
    const q = new URLSearchParams({
      app_callback: "http://127.0.0.1:45678/callback", state: "st-1", code_challenge: challenge, code_challenge_method: "S256",
    });
    const pageAnswer = await svc.dashboard("GET", `/login?${q}`);
    assert.equal(pageAnswer.status, 200);
    assert.match(pageAnswer.text, /授权登录/);
    const a = await svc.dashboard("POST", "/login/authorize", `${q}${extra}`);
    assert.equal(a.status, 302);
    const to = new URL(a.headers.location as string);
    assert.equal(`${to.origin}${to.pathname}`, "http://127.0.0.1:45678/callback");
    assert.equal(to.searchParams.get("state"), "st-1");
    return to;
  }

  const exchange = (code: string, code_verifier: string) =>
    svc.call("POST", "/public/oidc/exchange", { key: null, body: { code, code_verifier } });

  test("the code is traded for a working key only with the matching verifier, and only once", async () => {
    const verifier = randomBytes(32).toString("base64url");
    const code = (await authorize(s256(verifier))).searchParams.get("code")!;
    const ok = await exchange(code, verifier);
    assert.equal(ok.json.code, 10000);
    assert.match(ok.json.data, /^nvk_/);
    assert.equal((await svc.call("GET", "/user/userInfo", { key: ok.json.data })).json.code, 10000);
    assert.notEqual((await exchange(code, verifier)).json.code, 10000, "a code works once");

    const other = (await authorize(s256(verifier))).searchParams.get("code")!;
    const wrong = await exchange(other, randomBytes(32).toString("base64url"));
    assert.notEqual(wrong.json.code, 10000);
    assert.notEqual((await exchange(other, verifier)).json.code, 10000, "a failed attempt burns the code");
  });

  test("exchange scenarios answer their codes once, then the exchange works again", async () => {
    const verifier = randomBytes(32).toString("base64url");
    for (const [scenario, code] of [["rate_limited", 20009], ["banned", 20012], ["failed", 20020]] as const) {
      await svc.control("POST", "/__dev/scenario", { exchange: scenario });
      const c = (await authorize(s256(verifier))).searchParams.get("code")!;
      assert.equal((await exchange(c, verifier)).json.code, code, scenario);
      assert.equal((await exchange(c, verifier)).json.code, 10000, `${scenario} is one-shot`);
    }
  });

  test("deny and a forced error come back as error with the same state", async () => {
    const challenge = s256("v".repeat(43));
    assert.equal((await authorize(challenge, "&decision=deny")).searchParams.get("error"), "access_denied");
    await svc.control("POST", "/__dev/scenario", { authorize_error: "conflict" });
    const to = await authorize(challenge);
    assert.equal(to.searchParams.get("error"), "conflict");
    assert.equal(to.searchParams.get("code"), null);
  });

  test("a login request with a callback off the loopback listener or without S256 is refused", async () => {
    const good = { app_callback: "http://127.0.0.1:1/callback", state: "s", code_challenge: s256("x"), code_challenge_method: "S256" };
    for (const bad of [{ app_callback: "http://evil.example/callback" }, { app_callback: "http://127.0.0.1:1/other" }, { code_challenge_method: "plain" }, { state: "" }]) {
      const a = await svc.dashboard("GET", `/login?${new URLSearchParams({ ...good, ...bad })}`);
      assert.equal(a.status, 400, JSON.stringify(bad));
    }
  });
});

describe("tunnel configuration", () => {
  test("is the agent's TOML pointing at the stand-in node", async () => {
    const a = await svc.call("GET", "/user/tunnel/config?tunnel_id=1003");
    assert.equal(a.status, 200);
    assert.match(String(a.headers["content-type"]), /^text\/plain/);
    const conf = parseToml(a.text);
    assert.equal(conf.serverAddr, "127.0.0.1");
    assert.equal(conf.serverPort, svc.nodePort);
    assert.equal((conf.auth as any).token.length > 0, true);
    const tunnel = (await svc.call("GET", "/user/tunnel/detail?tunnel_id=1003")).json.data;
    const proxies = conf.proxies as any[];
    assert.deepEqual(proxies.map((p) => p.name), tunnel.proxy_info.map((p: any) => p.proxy_name));
    assert.deepEqual(proxies[0], { name: "tcp_2005", type: "tcp", localIP: "127.0.0.1", localPort: 22, remotePort: 27301 });
    assert.deepEqual(proxies[1], {
      name: "http_2006", type: "http", localIP: "127.0.0.1", localPort: 8080,
      customDomains: ["dev.myhome.cn"], httpUser: "admin", httpPassword: "devpass",
    });
  });

  test("answers each configured failure the way the core must handle it", async () => {
    const cases: [unknown, number, (text: string) => void][] = [
      ["unauthorized", 401, () => {}],
      ["forbidden", 403, () => {}],
      ["server_error", 500, () => {}],
      ["empty", 200, (t) => assert.equal(t, "")],
      ["blank", 200, (t) => assert.equal(t.trim(), "")],
      ["refused", 200, (t) => assert.equal(JSON.parse(t).code, 20020)],
      ["expired", 200, (t) => assert.equal(JSON.parse(t).code, 30005)],
      [{ status: 200, body: "{ not json" }, 200, (t) => assert.equal(t, "{ not json")],
    ];
    for (const [config, status, check] of cases) {
      await svc.control("POST", "/__dev/scenario", { config });
      const a = await svc.call("GET", "/user/tunnel/config?tunnel_id=1001");
      assert.equal(a.status, status, JSON.stringify(config));
      check(a.text);
    }
  });

  test("answers in GBK when asked, naming the charset", async () => {
    const utf8 = await svc.call("GET", "/user/tunnel/config?tunnel_id=1001");
    await svc.control("POST", "/__dev/scenario", { config: { charset: "gbk" } });
    const gbk = await svc.call("GET", "/user/tunnel/config?tunnel_id=1001");
    assert.equal(gbk.headers["content-type"], "text/plain; charset=gbk");
    assert.notDeepEqual(gbk.bytes, utf8.bytes);
    assert.equal(new TextDecoder("gbk").decode(gbk.bytes), utf8.text);
    assert.match(utf8.text, /隧道/);
    await svc.control("POST", "/__dev/scenario", { config: null });
  });

  test("refuses a locked tunnel and a missing key", async () => {
    const locked = await svc.call("GET", "/user/tunnel/config?tunnel_id=1005");
    assert.equal(locked.json.code, 20011);
    assert.equal((await svc.call("GET", "/user/tunnel/config?tunnel_id=1001", { key: null })).status, 401);
  });
});

describe("writes", () => {
  const port = (extra: object) => ({ protocol: "tcp", local_ip: "127.0.0.1", local_port: 8000, ...extra });
  const create = (body: object) => svc.call("POST", "/user/tunnel/add", { body: { tunnel_name: "新隧道", node_id: 101, ...body } });

  test("refuse bad input with a Chinese reason and change nothing", async () => {
    const before = (await svc.call("GET", "/user/tunnel/list")).json.data.length;
    const cases: [string, object, RegExp][] = [
      ["taken remote port", { port_relation: [port({ remote_port: 27001 })] }, /已被占用/],
      ["port outside the node's range", { port_relation: [port({ remote_port: 27500 })] }, /27000-27149/],
      ["UDP on a node without UDP", { node_id: 301, port_relation: [port({ protocol: "udp" })] }, /不支持 UDP/],
      ["offline node", { node_id: 202, port_relation: [port({})] }, /离线/],
      ["bad local IP", { port_relation: [port({ local_ip: "127.0.0.01" })] }, /IP/],
      ["long name", { tunnel_name: "一二三四五六七八九十一二三", port_relation: [port({})] }, /12/],
      ["no ports", { port_relation: [] }, /端口/],
      ["node above the plan's tier", { node_id: 401, port_relation: [port({})] }, /升级套餐/],
      ["HTTP without a domain", { port_relation: [{ protocol: "http", local_port: 80, sub_domain: "web" }] }, /请选择顶级域名/],
      ["bad sub-domain", { port_relation: [{ protocol: "http", local_port: 80, sub_domain: "-web", domain_id: 3 }] }, /子域名格式不正确/],
      ["sub-domain taken", { port_relation: [{ protocol: "http", local_port: 80, sub_domain: "dev", domain_id: 3 }] }, /已被占用/],
    ];
    for (const [what, body, msg] of cases) {
      const a = await create(body);
      assert.notEqual(a.json.code, 10000, what);
      assert.match(a.json.msg, msg, what);
    }
    await svc.control("POST", "/__dev/user", { personal_info: { auth_status: 0 } });
    assert.match((await create({ port_relation: [port({})] })).json.msg, /实名/);
    assert.equal((await svc.call("GET", "/user/tunnel/list")).json.data.length, before);
  });

  test("show up in later reads", async () => {
    const made = await create({ port_relation: [port({}), port({ protocol: "udp", local_port: 53 })] });
    assert.equal(made.json.code, 10000, made.text);
    const id = made.json.data.tunnel_id;
    const detail = async () => (await svc.call("GET", `/user/tunnel/detail?tunnel_id=${id}`)).json;
    const ports = (await detail()).data.proxy_info;
    assert.ok(ports.every((p: any) => p.remote_port >= 27000 && p.remote_port <= 27149));

    assert.equal((await svc.call("PATCH", "/user/tunnel", { body: { tun_id: id, tun_name: "改名" } })).json.code, 10000);
    assert.equal((await svc.call("PATCH", "/user/tunnel/port/patch", { body: { id: ports[0].id, local_ip: "127.0.0.1", local_port: 9000, remote_port: 27100 } })).json.code, 10000);
    assert.equal((await svc.call("POST", "/user/tunnel/trans", { body: { tun_id: id, node_id: 102 } })).json.code, 10000);
    let d = (await detail()).data;
    assert.equal(d.name, "改名");
    assert.equal(d.node_info.name, "杭州 BGP");
    assert.equal(d.proxy_info[0].local_port, 9000);
    assert.ok(d.proxy_info.every((p: any) => p.remote_port >= 27150 && p.remote_port <= 27299), "migration moves ports into the new range");

    assert.equal((await svc.call("DELETE", "/user/tunnel/port/del", { body: { id: d.proxy_info[1].id } })).json.code, 10000);
    assert.notEqual((await svc.call("DELETE", "/user/tunnel/port/del", { body: { id: d.proxy_info[0].id } })).json.code, 10000, "the last port stays");
    assert.equal((await svc.call("DELETE", `/user/tunnel/del?tid=${id}`)).json.code, 10000);
    assert.equal((await detail()).code, 20004);
    const listed = (await svc.call("GET", "/user/tunnel/list")).json.data.find((t: any) => t.tunnel_id === id);
    assert.equal(listed.status, -1);
  });

  test("check-in, gift cards and domains", async () => {
    assert.equal((await svc.call("GET", "/user/checkIn")).json.code, 10000);
    assert.notEqual((await svc.call("GET", "/user/checkIn")).json.code, 10000);
    assert.equal((await svc.call("GET", "/user/userInfo")).json.data.personal_info.check_in_status, 1);

    const card = await svc.call("GET", "/user/financial/giftCard?card_number=NVGIFT-PRO-30D");
    assert.equal(card.json.data.card_type_name, "Pro 进阶版 30 天");
    assert.equal((await svc.call("POST", "/user/financial/giftCard", { body: { card_number: "NVGIFT-PRO-30D" } })).json.code, 10000);
    assert.match((await svc.call("GET", "/user/financial/giftCard?card_number=NVGIFT-PRO-30D")).json.msg, /已被使用/);

    const added = await svc.call("POST", "/user/domain/add", { body: { url: "例子.中国", note: "测试" } });
    assert.equal(added.json.code, 10000, added.text);
    assert.match((await svc.call("POST", "/user/domain/add", { body: { url: "noicp.cn" } })).json.msg, /ICP/);
    assert.equal((await svc.control("POST", "/__dev/icp", { domain: "noicp.cn" })).status, 200);
    assert.equal((await svc.call("POST", "/user/domain/add", { body: { url: "NoICP.cn" } })).json.code, 10000, "filed once the check finds it");
    assert.match((await svc.call("POST", "/user/domain/add", { body: { url: "noicp.cn" } })).json.msg, /已添加/);
    assert.match((await svc.call("GET", "/user/financial/giftCard?card_number=NOPE")).json.msg, /不存在/);
    assert.notEqual((await svc.call("DELETE", "/user/domain?domainId=1")).json.code, 10000, "system domains stay");
    assert.notEqual((await svc.call("POST", "/user/domain/verify", { body: { type: "TXT", domain: 3, record: "_x", value: "v" } })).json.code, 10000, "only system domains take TXT records");
    assert.equal((await svc.call("POST", "/user/domain/verify", { body: { type: "TXT", domain: 1, record: "_norvane", value: "v" } })).json.code, 10000);
    assert.equal((await svc.call("DELETE", `/user/domain?domainId=${added.json.data.id}`)).json.code, 10000);
  });
});

test("a failing path answers its status with an error envelope until cleared, and only that path", async () => {
  await svc.control("POST", "/__dev/scenario", { fail: { "/user/dashChart": 500, "/user/tunnel/nodeView": 200 } });
  const chart = await svc.call("GET", "/user/dashChart");
  assert.deepEqual([chart.status, chart.json.code], [500, 50000]);
  const nodes = await svc.call("GET", "/user/tunnel/nodeView");
  assert.deepEqual([nodes.status, nodes.json.code], [200, 50000]);
  assert.equal((await svc.call("GET", "/user/dashData")).json.code, 10000);
  await svc.control("POST", "/__dev/scenario", { fail: null });
  assert.equal((await svc.call("GET", "/user/dashChart")).json.code, 10000);
  assert.equal((await svc.control("POST", "/__dev/scenario", { fail: { "/user/dashChart": "500" } })).status, 400);
});

describe("tunnel detail data", () => {
  const traffic = async (id: number) => (await svc.call("GET", `/user/tunnel/trafficList?tun_id=${id}`)).json.data;

  test("seven days of traffic: some for a busy tunnel, none for a quiet or brand-new one", async () => {
    const busy = await traffic(1001);
    assert.equal(busy.length, 7);
    assert.ok(busy.some((r: any) => r.total > 0));
    assert.ok((await traffic(1004)).every((r: any) => r.total === 0), "the quiet tunnel forwarded nothing");
    const made = await svc.call("POST", "/user/tunnel/add", {
      body: { tunnel_name: "新隧道", node_id: 101, port_relation: [{ protocol: "tcp", local_ip: "127.0.0.1", local_port: 8001 }] },
    });
    const fresh = await traffic(made.json.data.tunnel_id);
    assert.ok(fresh.slice(0, 6).every((r: any) => r.total === 0), "no traffic before the tunnel existed");
  });

  test("a migration target without UDP refuses a tunnel with a UDP port and keeps it where it is", async () => {
    const a = await svc.call("POST", "/user/tunnel/trans", { body: { tun_id: 1002, node_id: 301 } });
    assert.match(a.json.msg, /不支持 UDP/);
    const d = (await svc.call("GET", "/user/tunnel/detail?tunnel_id=1002")).json.data;
    assert.equal(d.node_info.name, "杭州 BGP");
  });
});

test("test controls refuse what they do not know", async () => {
  assert.equal((await svc.control("POST", "/__dev/scenario", { nonsense: 1 })).status, 400);
  assert.equal((await svc.control("POST", "/__dev/scenario", { config: "nope" })).status, 400);
  assert.equal((await svc.control("GET", "/__dev/nothing")).status, 404);
  const log = (await svc.control("GET", "/__dev/requests")).json;
  assert.deepEqual(log, [], "control calls are not logged and reset clears the log");
});
