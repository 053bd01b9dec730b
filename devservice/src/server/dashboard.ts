import type { IncomingMessage, ServerResponse } from "node:http";
import { readBody } from "./http";
import type { ServiceState } from "./state";

const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;

function esc(s: string): string {
  return s.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);
}

function page(title: string, body: string): string {
  return `<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">
<title>${esc(title)} · 诺凡内网穿透</title>
<style>
body{font-family:system-ui,"Noto Sans CJK SC",sans-serif;background:#f4f6fb;color:#1c2333;margin:0;display:grid;place-items:center;min-height:100vh}
main{background:#fff;border-radius:14px;box-shadow:0 6px 30px #0001;padding:32px 36px;max-width:30em;width:100%}
h1{font-size:1.3em;margin:0 0 .4em}p{line-height:1.6;color:#4a5368}
button{font:inherit;padding:.6em 1.4em;border-radius:8px;border:1px solid #c9cfdd;background:#fff;cursor:pointer;margin-right:.6em}
button.primary{background:#2f6bff;border-color:#2f6bff;color:#fff}
.err{color:#d33}footer{margin-top:1.6em;font-size:.85em;color:#8a93a6}
table{border-collapse:collapse;width:100%}td{padding:.3em .4em;border-bottom:1px solid #eef}
</style></head><body><main>${body}<footer>诺凡内网穿透 · 开发环境控制台</footer></main></body></html>`;
}

function html(res: ServerResponse, status: number, title: string, body: string): void {
  const text = page(title, body);
  res.writeHead(status, { "Content-Type": "text/html; charset=utf-8", "Content-Length": Buffer.byteLength(text) });
  res.end(text);
}

function redirect(res: ServerResponse, to: string): void {
  res.writeHead(302, { Location: to, "Content-Length": 0 });
  res.end();
}

/** The sign-in request, checked the same way on the page and on authorize. */
function loginRequest(p: URLSearchParams): { callback: string; state: string; challenge: string } | string {
  const callback = p.get("app_callback") ?? "";
  const state = p.get("state") ?? "";
  const challenge = p.get("code_challenge") ?? "";
  let cb: URL;
  try {
    cb = new URL(callback);
  } catch {
    return "缺少或无效的 app_callback";
  }
  // Only the program's own loopback listener may receive a code.
  if (cb.protocol !== "http:" || cb.hostname !== "127.0.0.1" || cb.pathname !== "/callback" || !cb.port) {
    return "app_callback 必须是 http://127.0.0.1:<端口>/callback";
  }
  if (!state) return "缺少 state";
  if (p.get("code_challenge_method") !== "S256") return "code_challenge_method 必须为 S256";
  if (!CHALLENGE.test(challenge)) return "code_challenge 格式不正确";
  return { callback, state, challenge };
}

function withQuery(base: string, params: Record<string, string>): string {
  const u = new URL(base);
  for (const [k, v] of Object.entries(params)) u.searchParams.set(k, v);
  return u.toString();
}

function authorizeTarget(state: ServiceState, req: { callback: string; state: string; challenge: string }, deny: boolean): string {
  const forced = state.scenario.authorize_error;
  if (forced) state.scenario.authorize_error = null;
  if (deny || forced) return withQuery(req.callback, { error: forced ?? "access_denied", state: req.state });
  return withQuery(req.callback, { code: state.issueCode(req.challenge), state: req.state });
}

export function dashboardHandler(state: ServiceState) {
  return async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    const url = new URL(req.url ?? "/", "http://dash.invalid");
    const method = req.method ?? "GET";
    const user = state.data.user;

    if (url.pathname === "/login" && method === "GET") {
      const r = loginRequest(url.searchParams);
      if (typeof r === "string") return html(res, 400, "登录请求无效", `<h1>登录请求无效</h1><p class="err">${esc(r)}</p>`);
      if (state.scenario.auto_authorize) return redirect(res, authorizeTarget(state, r, false));
      const hidden = (["app_callback", "state", "code_challenge", "code_challenge_method"] as const)
        .map((k) => `<input type="hidden" name="${k}" value="${esc(url.searchParams.get(k) ?? "")}">`).join("");
      return html(res, 200, "授权登录", `<h1>授权 Norvane 客户端登录</h1>
<p>Norvane 桌面客户端请求登录你的账号 <b>${esc(user.personal_info.phone_number)}</b>。授权后客户端将获得管理隧道的权限。</p>
<form method="post" action="/login/authorize">${hidden}
<button class="primary" type="submit" name="decision" value="allow" id="authorize">授权登录</button>
<button type="submit" name="decision" value="deny" id="deny">拒绝</button></form>`);
    }

    if (url.pathname === "/login/authorize" && method === "POST") {
      const form = new URLSearchParams((await readBody(req)) ?? "");
      const r = loginRequest(form);
      if (typeof r === "string") return html(res, 400, "登录请求无效", `<h1>登录请求无效</h1><p class="err">${esc(r)}</p>`);
      return redirect(res, authorizeTarget(state, r, form.get("decision") === "deny"));
    }

    if (url.pathname === "/purchase/plan") {
      if (method === "POST") {
        const form = new URLSearchParams((await readBody(req)) ?? "");
        const p = state.data.products.find((x) => x.id === Number(form.get("product_id")));
        if (p?.type === 2) {
          const now = Date.now();
          user.plan_info = {
            plan_id: p.id, plan_name: p.name, plan_status: 1, expire_date: now + 30 * 86_400_000,
            used_traffic: 0, plan_traffic: p.traffic * 1024 ** 3, addon_traffic: user.plan_info?.addon_traffic ?? 0,
            bandwidth: p.bandwidth, tunnel_limit: p.tunnel_limit, tunnel_peer_port_limit: p.tunnel_peer_port_limit,
          };
        } else if (p?.type === 3 && user.plan_info) {
          user.plan_info.addon_traffic += p.traffic * 1024 ** 3;
        }
        return redirect(res, "/purchase/plan?done=1");
      }
      const rows = state.data.products.map((p) => `<tr><td>${esc(p.name)}</td><td>¥${p.monthly_fee_discount || p.monthly_fee}</td>
<td><form method="post"><input type="hidden" name="product_id" value="${p.id}"><button type="submit">购买</button></form></td></tr>`).join("");
      const done = url.searchParams.get("done") ? `<p>购买成功（开发环境不扣款），请回到客户端刷新。</p>` : "";
      return html(res, 200, "订阅套餐", `<h1>订阅套餐</h1>${done}<p>当前：${esc(user.plan_info?.plan_name ?? "未订阅")}</p><table>${rows}</table>`);
    }

    if (url.pathname === "/account/verify") {
      if (method === "POST") {
        user.personal_info.auth_status = 1;
        return redirect(res, "/account/verify");
      }
      const ok = user.personal_info.auth_status === 1;
      return html(res, 200, "实名认证", `<h1>实名认证</h1><p>${ok ? "已完成实名认证。" : "尚未完成实名认证。"}</p>
${ok ? "" : `<form method="post"><button class="primary" type="submit">提交认证（开发环境直接通过）</button></form>`}`);
    }

    if (url.pathname === "/" && method === "GET") {
      return html(res, 200, "控制台", `<h1>诺凡内网穿透 · 控制台</h1><p>开发环境的网页控制台。</p>
<p><a href="/purchase/plan">订阅套餐</a> · <a href="/account/verify">实名认证</a></p>`);
    }

    html(res, 404, "页面不存在", `<h1>页面不存在</h1>`);
  };
}
