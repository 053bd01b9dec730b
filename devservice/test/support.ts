import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request as httpsRequest } from "node:https";
import { request as httpRequest } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { LookupFunction } from "node:net";

export const SEED_KEY = "nvk_dev_0123456789abcdef0123456789abcdef";
export const DIST = join(__dirname, "..");
export const AGENT = join(DIST, "frpc");

// Node's resolver does not map *.localhost to loopback the way curl and Chromium do.
const loopback: LookupFunction = (_host, opts, cb) => {
  if ((opts as { all?: boolean }).all) (cb as any)(null, [{ address: "127.0.0.1", family: 4 }]);
  else cb(null, "127.0.0.1", 4);
};

export interface Answer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  text: string;
  bytes: Buffer;
  json: any;
}

export class Service {
  api = "";
  dash = "";
  ca = "";
  nodePort = 0;
  private proc!: ChildProcess;
  private dir = "";

  /** `extra`: more arguments for the service, e.g. a real frps as its node. */
  async start(extra: string[] = []): Promise<void> {
    this.dir = mkdtempSync(join(tmpdir(), "nv-devservice-test-"));
    const args = ["--data", this.dir, "--api-port", "0", "--dash-port", "0", "--node-port", "0", ...extra];
    this.proc = spawn(process.execPath, [join(DIST, "server.js"), ...args], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    const line = await new Promise<string>((resolve, reject) => {
      let seen = "";
      this.proc.stdout!.on("data", (c) => {
        seen += c;
        const m = /^ready .*$/m.exec(seen);
        if (m) resolve(m[0]);
      });
      this.proc.once("exit", (code) => reject(new Error(`service exited with ${code}`)));
    });
    [, this.api, this.dash, this.ca] = line.split(" ");
    this.nodePort = (await this.control("GET", "/__dev/state")).json.node.port;
  }

  async stop(): Promise<void> {
    const gone = new Promise((r) => this.proc.once("exit", r));
    this.proc.kill("SIGTERM");
    await gone;
    rmSync(this.dir, { recursive: true, force: true });
  }

  call(method: string, path: string, opts: { key?: string | null; body?: unknown; headers?: Record<string, string> } = {}): Promise<Answer> {
    const key = opts.key === undefined ? SEED_KEY : opts.key;
    const headers: Record<string, string> = { ...opts.headers };
    if (key) headers.Authorization = key;
    let payload: string | undefined;
    if (opts.body !== undefined) {
      payload = typeof opts.body === "string" ? opts.body : JSON.stringify(opts.body);
      headers["Content-Type"] ??= "application/json";
    }
    return send(httpsRequest, this.api + path, method, headers, payload, readFileSync(this.ca));
  }

  control(method: string, path: string, body?: unknown): Promise<Answer> {
    return this.call(method, path, { key: null, body });
  }

  dashboard(method: string, path: string, form?: string): Promise<Answer> {
    const headers: Record<string, string> = form === undefined ? {} : { "Content-Type": "application/x-www-form-urlencoded" };
    return send(httpRequest, this.dash + path, method, headers, form);
  }
}

function send(
  request: typeof httpsRequest | typeof httpRequest, url: string, method: string,
  headers: Record<string, string>, payload: string | undefined, ca?: Buffer,
): Promise<Answer> {
  // Without a length, Node sends a DELETE body unframed.
  if (payload !== undefined) headers = { ...headers, "Content-Length": String(Buffer.byteLength(payload)) };
  return new Promise((resolve, reject) => {
    const req = request(url, { method, headers, ca, lookup: loopback }, (res) => {
      const chunks: Buffer[] = [];
      res.on("data", (c: Buffer) => chunks.push(c));
      res.on("end", () => {
        const bytes = Buffer.concat(chunks);
        const text = bytes.toString("utf8");
        let json: unknown = undefined;
        try {
          json = JSON.parse(text);
        } catch {
          // not JSON: callers look at text
        }
        resolve({ status: res.statusCode ?? 0, headers: res.headers, text, bytes, json });
      });
    });
    req.on("error", reject);
    if (payload !== undefined) req.write(payload);
    req.end();
  });
}

/** The line without terminal colour sequences. */
export function plain(line: string): string {
  return line.replace(/\x1b\[[0-9;]*m/g, "");
}

const AGENT_TOKEN = [/^[0-9a-f]{16}$/, /^[\w./-]+\.go:\d+$/, /^[IWEDT]$/];

/** The last bracketed token before the end of `before` that is not a run id, source location or level tag. */
function namedToken(before: string): string | null {
  for (;;) {
    const close = before.lastIndexOf("]");
    const open = close >= 0 ? before.lastIndexOf("[", close) : -1;
    if (open < 0) return null;
    const token = before.slice(open + 1, close).trim();
    if (!AGENT_TOKEN.some((re) => re.test(token))) return token;
    before = before.slice(0, open);
  }
}

/** What the core reads from one agent line: level, status change, proxy result and a lost control connection. */
export function classify(raw: string): { level: string; status: string | null; proxy: [string, boolean] | null; lost: boolean } {
  const line = plain(raw);
  let status: string | null = null;
  if (line.includes("login to server success")) status = "running";
  else if (line.includes("login to") && line.includes("server failed")) status = "errored";
  else if (line.includes("connect to server error")) status = "errored";
  const tagged = /\[[IWEDT]\]/.test(line);
  const level = line.includes("[E]") ? "ERR" : line.includes("[W]") ? "WARN"
    : status === "errored" && !tagged ? "ERR" : line.includes("success") ? "OK" : "INFO";
  let proxy: [string, boolean] | null = null;
  const phrase = line.includes("start proxy success") ? "start proxy success" : line.includes("start error") ? "start error" : null;
  if (phrase) {
    const name = namedToken(line.slice(0, line.indexOf(phrase)));
    if (name) proxy = [name, phrase === "start proxy success"];
  }
  const eof = line.indexOf("read error: EOF");
  const lost = ["heartbeat timeout", "try to connect to server", "try to reconnect to server"].some((p) => line.includes(p))
    || (eof >= 0 && namedToken(line.slice(0, eof)) === null);
  return { level, status, proxy, lost };
}

export async function until<T>(what: string, probe: () => Promise<T | undefined> | T | undefined, limitMs = 10_000): Promise<T> {
  const scale = Number(process.env.NV_TEST_TIME_SCALE) || 1;
  const deadline = Date.now() + limitMs * scale;
  for (;;) {
    const v = await probe();
    if (v !== undefined && v !== false) return v;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/** frp's own client and server beside the repository (or in NV_FRP_BIN); null when this machine has none. */
export function realFrp(): { frpc: string; frps: string } | null {
  const dir = process.env.NV_FRP_BIN || join(__dirname, "../../../../shared/frp/bin");
  const frpc = join(dir, "frpc");
  const frps = join(dir, "frps");
  return existsSync(frpc) && existsSync(frps) ? { frpc, frps } : null;
}
