import type { ServerResponse } from "node:http";
import { emptyScenario, type ConfigScenario, type Scenario, type ServiceState } from "./state";
import { intOf } from "./validate";

const CONFIG_PRESETS: Record<string, ConfigScenario> = {
  unauthorized: { status: 401, body: "" },
  forbidden: { status: 403, body: "" },
  server_error: { status: 500, body: "<html><body><h1>500 Internal Server Error</h1></body></html>" },
  empty: { status: 200, body: "" },
  blank: { status: 200, body: " \n\t \n" },
  refused: { envelope: { code: 20020, msg: "隧道配置生成失败，请稍后重试" } },
  expired: { envelope: { code: 30005, msg: "登录已失效，请重新登录" } },
};

const EXCHANGE = ["rate_limited", "banned", "failed", "missing_key"];

class ControlError extends Error {}

function fail(msg: string): never {
  throw new ControlError(msg);
}

function send(res: ServerResponse, status: number, value: unknown): void {
  const body = JSON.stringify(value, null, 2);
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(body) });
  res.end(body);
}

function applyScenario(state: ServiceState, patch: Record<string, unknown>): Scenario {
  const sc = state.scenario;
  for (const [k, v] of Object.entries(patch)) {
    switch (k) {
      case "exchange":
        if (v !== null && !EXCHANGE.includes(v as string)) fail(`exchange must be one of ${EXCHANGE.join(", ")} or null`);
        sc.exchange = v as Scenario["exchange"];
        break;
      case "authorize_error":
        if (v !== null && typeof v !== "string") fail("authorize_error must be a string or null");
        sc.authorize_error = v as string | null;
        break;
      case "auto_authorize":
        sc.auto_authorize = v === true;
        break;
      case "config":
        if (v === null) sc.config = null;
        else if (typeof v === "string") sc.config = CONFIG_PRESETS[v] ?? fail(`unknown config preset ${v}; known: ${Object.keys(CONFIG_PRESETS).join(", ")}`);
        else if (typeof v === "object") sc.config = v as ConfigScenario;
        else fail("config must be a preset name, an object or null");
        break;
      case "delay":
        if (v === null) sc.delay = {};
        else if (typeof v === "object" && Object.values(v as object).every((x) => typeof x === "number")) sc.delay = { ...sc.delay, ...(v as Record<string, number>) };
        else fail('delay must map API paths to milliseconds, e.g. {"/user/domain/add": 2000}');
        break;
      case "fail":
        if (v === null) sc.fail = {};
        else if (typeof v === "object" && Object.values(v as object).every((x) => Number.isInteger(x) && x >= 200 && x <= 599)) sc.fail = { ...sc.fail, ...(v as Record<string, number>) };
        else fail('fail must map API paths to HTTP statuses, e.g. {"/user/dashChart": 500}');
        break;
      case "refuse_login":
        if (v === null || v === false) sc.refuse_login = null;
        else {
          const o = (typeof v === "object" ? v : {}) as Record<string, unknown>;
          sc.refuse_login = {
            tunnel_id: intOf(o.tunnel_id),
            reason: typeof o.reason === "string" ? o.reason : "token in login doesn't match token from configuration",
          };
        }
        break;
      case "proxy_error":
        if (v === null) sc.proxy_error = null;
        else {
          const o = (v ?? {}) as Record<string, unknown>;
          if (typeof o.name !== "string") fail("proxy_error needs name");
          sc.proxy_error = { tunnel_id: intOf(o.tunnel_id), name: o.name, reason: typeof o.reason === "string" ? o.reason : "port not allowed" };
        }
        break;
      default:
        fail(`unknown scenario key ${k}`);
    }
  }
  return sc;
}

function snapshot(state: ServiceState) {
  return {
    node: {
      ...state.node,
      frps: state.frps && {
        vhost_http_port: state.frps.vhostHttpPort, vhost_https_port: state.frps.vhostHttpsPort, sub_domain_host: state.frps.subDomainHost,
      },
    },
    user: state.data.user,
    keys: [...state.keys],
    scenario: state.scenario,
    tunnels: state.data.tunnels.map((t) => ({
      ...state.tunnelView(t),
      token: t.token,
      live: state.live.has(t.tunnel_id)
        ? { run_id: state.live.get(t.tunnel_id)!.runId, proxies: Object.fromEntries(state.live.get(t.tunnel_id)!.proxies) }
        : null,
    })),
    nodes: state.data.nodes,
    domains: state.data.domains,
    txt_records: state.txtRecords,
    icp_filed: [...state.icpFiled],
    gift_cards: state.data.giftCards,
  };
}

export function devControl(
  state: ServiceState, method: string, path: string, query: URLSearchParams, raw: string | null, res: ServerResponse,
): void {
  // A control that restarted a real frps answers once it serves again.
  const reply = (status: number, value: unknown) => void state.nodeWork.then(() => send(res, status, value));
  let body: Record<string, unknown> = {};
  try {
    if (raw && raw.trim()) {
      const parsed = JSON.parse(raw);
      if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) fail("body must be a JSON object");
      body = parsed;
    }
    const route = `${method} ${path}`;
    switch (route) {
      case "POST /__dev/reset":
        state.reset();
        return reply(200, { ok: true });
      case "GET /__dev/state":
        return reply(200, snapshot(state));
      case "GET /__dev/requests": {
        const since = intOf(query.get("since")) ?? 0;
        const p = query.get("path");
        return reply(200, state.requests.filter((r) => r.seq > since && (!p || r.path === p)));
      }
      case "DELETE /__dev/requests":
        state.requests = [];
        return reply(200, { ok: true });
      case "POST /__dev/session":
        return reply(200, { key: state.issueKey() });
      case "POST /__dev/expire-keys":
        state.keys.clear();
        return reply(200, { ok: true });
      case "POST /__dev/scenario":
        if (body.clear === true) {
          state.scenario = emptyScenario();
          delete body.clear;
        }
        return reply(200, applyScenario(state, body));
      case "POST /__dev/tunnel": {
        const id = intOf(body.tunnel_id) ?? fail("tunnel_id is required");
        const t = state.tunnel(id) ?? fail(`no tunnel ${id}`);
        if ("online_elsewhere" in body) {
          const v = body.online_elsewhere;
          if (v) {
            state.kick(id);
            t.elsewhere = { client_os: typeof v === "string" ? v : "windows", created_time: Date.now() - 3_725_000 };
          } else {
            t.elsewhere = null;
          }
        }
        if ("locked" in body) {
          if (body.locked) {
            t.status = 3;
            t.banned_reason = typeof body.banned_reason === "string" ? body.banned_reason : "该隧道因违反使用规则被封禁。";
            t.elsewhere = null;
            state.kick(id);
          } else {
            t.status = 0;
            t.banned_reason = "";
          }
        }
        return reply(200, state.tunnelView(t));
      }
      case "POST /__dev/node": {
        const id = intOf(body.node_id) ?? fail("node_id is required");
        const n = state.nodeRec(id) ?? fail(`no node ${id}`);
        n.status = body.down ? 0 : 1;
        if (body.down) {
          for (const t of state.data.tunnels) if (t.node_id === id) state.kick(t.tunnel_id);
        }
        return reply(200, n);
      }
      case "POST /__dev/icp": {
        const domain = typeof body.domain === "string" && body.domain.trim() ? body.domain.trim().toLowerCase() : fail("domain is required");
        state.icpFiled.add(domain);
        return reply(200, { filed: [...state.icpFiled] });
      }
      case "POST /__dev/user": {
        const u = state.data.user;
        if (body.personal_info && typeof body.personal_info === "object") Object.assign(u.personal_info, body.personal_info);
        if (body.plan_info === null) u.plan_info = null;
        else if (body.plan_info && typeof body.plan_info === "object") {
          if (!u.plan_info) fail("the user has no plan; reset first");
          Object.assign(u.plan_info, body.plan_info);
        }
        return reply(200, u);
      }
      default:
        return reply(404, { error: `no test control ${route}` });
    }
  } catch (err) {
    if (err instanceof ControlError || err instanceof SyntaxError) return reply(400, { error: err.message });
    throw err;
  }
}
