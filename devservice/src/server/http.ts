import type { IncomingMessage, ServerResponse } from "node:http";
import { routes, TextAnswer, type Route } from "./api";
import { devControl } from "./dev";
import { Codes, Refusal, type ServiceState } from "./state";
import type { UpdateHost } from "./updates";

const BODY_LIMIT = 1 << 20;

export function isLoopback(addr: string | undefined): boolean {
  if (!addr) return false;
  if (addr === "::1") return true;
  const v4 = addr.startsWith("::ffff:") ? addr.slice(7) : addr;
  return v4.startsWith("127.");
}

export function readBody(req: IncomingMessage): Promise<string | null> {
  return new Promise((resolve, reject) => {
    const parts: Buffer[] = [];
    let size = 0;
    req.on("data", (c: Buffer) => {
      size += c.length;
      if (size <= BODY_LIMIT) parts.push(c);
    });
    req.on("end", () => resolve(size > BODY_LIMIT ? null : Buffer.concat(parts).toString("utf8")));
    req.on("error", reject);
  });
}

export function sendJson(res: ServerResponse, status: number, value: unknown): void {
  const body = JSON.stringify(value);
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(body) });
  res.end(body);
}

function envelope(code: number, msg: string, data: unknown = null) {
  return { code, msg, data };
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const connections = new WeakMap<object, number>();
let lastConnection = 0;

function connectionOf(req: IncomingMessage): number {
  let n = connections.get(req.socket);
  if (n === undefined) {
    n = ++lastConnection;
    connections.set(req.socket, n);
  }
  return n;
}

const byPath = new Map<string, Route[]>();
for (const r of routes) byPath.set(r.path, [...(byPath.get(r.path) ?? []), r]);

// The UI previewed in a plain browser calls the API directly from its own origin.
const CORS = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Allow-Headers": "Authorization, Content-Type",
  "Access-Control-Allow-Methods": "GET, POST, PATCH, DELETE, OPTIONS",
};

export function apiHandler(state: ServiceState, updates?: UpdateHost) {
  return async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    // The download host shares the API's port and certificate.
    if (updates?.serve(req, res)) return;
    const url = new URL(req.url ?? "/", "https://api.invalid");
    const path = url.pathname;
    const method = (req.method ?? "GET").toUpperCase();
    const authorization = typeof req.headers.authorization === "string" ? req.headers.authorization : null;
    const raw = await readBody(req).catch(() => "");

    if (path.startsWith("/__dev/")) {
      if (!isLoopback(req.socket.remoteAddress)) return sendJson(res, 403, { error: "test controls answer loopback callers only" });
      if (updates && path.startsWith("/__dev/update")) {
        let body: Record<string, unknown> = {};
        try {
          body = raw && raw.trim() ? JSON.parse(raw) : {};
        } catch {
          return sendJson(res, 400, { error: "body must be a JSON object" });
        }
        if (updates.control(method, path, body, res)) return;
      }
      return devControl(state, method, path, url.searchParams, raw, res);
    }
    for (const [k, v] of Object.entries(CORS)) res.setHeader(k, v);
    if (method === "OPTIONS") {
      res.writeHead(204).end();
      return;
    }

    let status = 200;
    let code: number | null = null;
    const answer = (s: number, value: ReturnType<typeof envelope>) => {
      status = s;
      code = value.code;
      sendJson(res, s, value);
    };

    try {
      const candidates = byPath.get(path);
      const route = candidates?.find((r) => r.method === method);
      if (!candidates) {
        answer(404, envelope(40004, "接口不存在"));
      } else if (!route) {
        answer(405, envelope(40005, "请求方法不被允许"));
      } else if (raw === null) {
        answer(413, envelope(Codes.badParam, "请求体过大"));
      } else {
        const delay = state.scenario.delay[path] ?? (path === "/user/tunnel/config" ? state.scenario.config?.delay_ms : 0);
        if (delay) await sleep(delay);
        const isConfig = path === "/user/tunnel/config";
        const failWith = state.scenario.fail[path];
        if (failWith) {
          answer(failWith, envelope(50000, "服务器内部错误"));
        } else if (route.auth && !authorization) {
          answer(isConfig ? 401 : 200, envelope(Codes.keyMissing, "未登录，请先登录"));
        } else if (route.auth && !state.keys.has(authorization!)) {
          answer(200, envelope(Codes.keyInvalid, "登录已失效，请重新登录"));
        } else {
          let body: unknown = undefined;
          if (raw.trim()) {
            try {
              body = JSON.parse(raw);
            } catch {
              throw new Refusal(Codes.badParam, "请求体不是有效的 JSON");
            }
          }
          const data = route.handler({ state, query: url.searchParams, body, key: authorization });
          if (data instanceof TextAnswer) {
            status = data.status;
            const payload = data.bytes ?? data.text;
            res.writeHead(data.status, { "Content-Type": data.contentType, "Content-Length": Buffer.byteLength(payload) });
            res.end(payload);
          } else {
            answer(200, envelope(Codes.ok, "success", data ?? null));
          }
        }
      }
    } catch (err) {
      if (err instanceof Refusal) {
        answer(200, envelope(err.code, err.message));
      } else {
        console.error(`devservice: ${method} ${path} failed:`, err);
        if (!res.headersSent) answer(500, envelope(50000, "服务器内部错误"));
      }
    }

    state.logRequest({
      time: Date.now(), method, path, query: Object.fromEntries(url.searchParams), authorization,
      body: raw ?? "", status, code, conn: connectionOf(req),
    });
  };
}
