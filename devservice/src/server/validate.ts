import { Codes, Refusal } from "./state";

const IPV4 = /^((\d|[1-9]\d|1\d\d|2[0-4]\d|25[0-5])\.){3}(\d|[1-9]\d|1\d\d|2[0-4]\d|25[0-5])$/;
const SUB_DOMAIN = /^([a-zA-Z0-9]([a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?\.)*[a-zA-Z0-9]([a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?$/;
const ROOT_DOMAIN = /^(?:[a-zA-Z0-9\u4e00-\u9fff](?:[a-zA-Z0-9\u4e00-\u9fff-]{0,61}[a-zA-Z0-9\u4e00-\u9fff])?\.)+[a-zA-Z\u4e00-\u9fff]{2,}$/;
const HOST_RECORD = /^[a-zA-Z0-9_]([a-zA-Z0-9_-]*[a-zA-Z0-9])?(\.[a-zA-Z0-9_]([a-zA-Z0-9_-]*[a-zA-Z0-9])?)*$/;

export function bad(msg: string): never {
  throw new Refusal(Codes.badParam, msg);
}

/** Integers arrive as JSON numbers or, from query strings, as digit strings. */
export function intOf(v: unknown): number | null {
  if (typeof v === "number" && Number.isSafeInteger(v)) return v;
  if (typeof v === "string" && /^-?\d{1,15}$/.test(v.trim())) return Number(v.trim());
  return null;
}

export function requireInt(v: unknown, what: string): number {
  const n = intOf(v);
  if (n === null) bad(`参数 ${what} 缺失或不是整数`);
  return n;
}

export function optText(v: unknown, what: string): string {
  if (v === undefined || v === null) return "";
  if (typeof v !== "string") bad(`参数 ${what} 必须是字符串`);
  return v.trim();
}

export function chars(s: string): number {
  return [...s].length;
}

export const isIPv4 = (s: string) => IPV4.test(s);
export const isSubDomain = (s: string) => SUB_DOMAIN.test(s);
export const isRootDomain = (s: string) => ROOT_DOMAIN.test(s);
export const isHostRecord = (s: string) => HOST_RECORD.test(s);

export function portNumber(v: unknown, what: string): number {
  const n = intOf(v);
  if (n === null || n < 1 || n > 65535) bad(`${what}需为 1-65535 的整数`);
  return n;
}

export function tunnelName(v: unknown): string {
  const name = optText(v, "tunnel_name");
  if (!name) bad("隧道名称不能为空");
  if (chars(name) > 12) bad("隧道名称最多 12 个字符");
  return name;
}

export function asObject(body: unknown): Record<string, unknown> {
  if (!body || typeof body !== "object" || Array.isArray(body)) bad("请求体必须是 JSON 对象");
  return body as Record<string, unknown>;
}
