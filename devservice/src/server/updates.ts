// The service's download host: the update manifest and signed program packages.
// Packages are signed with Debian's own minisign program, so the client's verifier is
// checked against an implementation nobody here wrote. Test controls can publish a
// version, serve tampered variants, fail the manifest and slow the download.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import type { IncomingMessage, ServerResponse } from "node:http";
import { join } from "node:path";

export const DOWNLOAD_HOST = "download.norvane.localhost";
export const MANIFEST_PATH = "/client/linux/latest.json";
const PACKAGE_PREFIX = "/client/linux/";

export const VARIANTS = [
  "package_byte",
  "signature_byte",
  "trusted_comment",
  "other_key",
  "legacy",
  "oversized",
  "truncated",
  "no_length",
] as const;
export type Variant = (typeof VARIANTS)[number];

const MANIFEST_FAILURES = ["server_error", "not_json", "no_platform", "deep"] as const;
// "deep": valid JSON nested this many levels, under the client's 1 MiB manifest limit.
export const DEEP_MANIFEST_LEVELS = 400_000;
type ManifestFailure = (typeof MANIFEST_FAILURES)[number];

interface Published {
  version: string;
  notes: string;
  pub_date: string;
  file: string; // package file name in URLs
  bytes: Buffer; // what is served
  minisig: string; // .minisig text as served
  variant: Variant | null;
}

interface KeyPair {
  pub: string;
  key: string;
}

class ControlError extends Error {}
const refuse = (msg: string): never => {
  throw new ControlError(msg);
};

function minisign(args: string[]): void {
  execFileSync("minisign", args, { stdio: ["ignore", "ignore", "pipe"] });
}

function keyPair(dir: string, name: string): KeyPair {
  const pair = { pub: join(dir, `${name}.pub`), key: join(dir, `${name}.key`) };
  if (!existsSync(pair.pub) || !existsSync(pair.key)) {
    mkdirSync(dir, { recursive: true });
    minisign(["-G", "-W", "-f", "-p", pair.pub, "-s", pair.key]);
  }
  return pair;
}

function flipLastBase64Byte(minisig: string, line: number): string {
  const lines = minisig.split("\n");
  const raw = Buffer.from(lines[line], "base64");
  raw[raw.length - 1] ^= 0x01;
  lines[line] = raw.toString("base64");
  return lines.join("\n");
}

export class UpdateHost {
  readonly ours: KeyPair;
  private readonly other: KeyPair;
  private published: Published | null = null;
  private manifestFailure: ManifestFailure | null = null;
  private slowMs = 0;
  downloads = 0;

  constructor(private readonly dir: string) {
    // minisign.pub is the dev profile's update key; the program reads it at start-up.
    this.ours = keyPair(dir, "minisign");
    this.other = keyPair(join(dir, "other"), "minisign");
  }

  /** The key setting: the Base64 of the public-key file's text. */
  keySetting(): string {
    return readFileSync(this.ours.pub).toString("base64");
  }

  private sign(bytes: Buffer, version: string, variant: Variant | null): string {
    const work = mkdtempSync(join(this.dir, ".sign-"));
    try {
      const file = join(work, "package.tar.gz");
      writeFileSync(file, bytes);
      const pair = variant === "other_key" ? this.other : this.ours;
      minisign([
        "-S", ...(variant === "legacy" ? ["-l"] : []), "-s", pair.key, "-m", file, "-x", `${file}.minisig`,
        "-t", `timestamp:${Math.floor(Date.now() / 1000)}\tfile:norvane-${version}.tar.gz\tprehashed`,
      ]);
      return readFileSync(`${file}.minisig`, "utf8");
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  }

  publish(body: Record<string, unknown>): object {
    const version = typeof body.version === "string" && body.version ? body.version : refuse("version is required");
    const path = typeof body.package_path === "string" ? body.package_path : refuse("package_path (a tarball on disk) is required");
    const variant = (body.variant ?? null) as Variant | null;
    if (variant !== null && !VARIANTS.includes(variant)) refuse(`variant must be one of ${VARIANTS.join(", ")} or null`);
    const original = readFileSync(path);
    let minisig = this.sign(original, version, variant);
    let bytes = original;
    if (variant === "package_byte") {
      bytes = Buffer.from(original);
      bytes[bytes.length >> 1] ^= 0x01;
    } else if (variant === "signature_byte") {
      minisig = flipLastBase64Byte(minisig, 1);
    } else if (variant === "trusted_comment") {
      minisig = minisig.replace(/^trusted comment: .*$/m, "trusted comment: timestamp:0\tfile:norvane-9.9.9.tar.gz");
    }
    this.published = {
      version,
      notes: typeof body.notes === "string" ? body.notes : "",
      pub_date: typeof body.pub_date === "string" ? body.pub_date : new Date().toISOString(),
      file: `norvane-${version}-linux-x86_64.tar.gz`,
      bytes,
      minisig,
      variant,
    };
    this.slowMs = typeof body.slow_ms === "number" && body.slow_ms > 0 ? body.slow_ms : 0;
    return { version, variant, size: bytes.length };
  }

  control(method: string, path: string, body: Record<string, unknown>, res: ServerResponse): boolean {
    const send = (status: number, value: unknown) => {
      const text = JSON.stringify(value);
      res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(text) });
      res.end(text);
    };
    try {
      switch (`${method} ${path}`) {
        case "POST /__dev/update/publish":
          send(200, this.publish(body));
          return true;
        case "POST /__dev/update/manifest": {
          const f = (body.fail ?? null) as ManifestFailure | null;
          if (f !== null && !MANIFEST_FAILURES.includes(f)) refuse(`fail must be one of ${MANIFEST_FAILURES.join(", ")} or null`);
          this.manifestFailure = f;
          send(200, { fail: f });
          return true;
        }
        case "GET /__dev/update":
          send(200, { key: this.keySetting(), key_file: this.ours.pub, published: this.published?.version ?? null, downloads: this.downloads });
          return true;
        case "DELETE /__dev/update":
          this.published = null;
          this.manifestFailure = null;
          this.slowMs = 0;
          this.downloads = 0;
          send(200, { ok: true });
          return true;
        default:
          return false;
      }
    } catch (err) {
      if (err instanceof ControlError || err instanceof SyntaxError) {
        send(400, { error: err.message });
        return true;
      }
      throw err;
    }
  }

  /** Answers requests for the download host; false for any other host. */
  serve(req: IncomingMessage, res: ServerResponse): boolean {
    const host = String(req.headers.host ?? "");
    if (host.split(":")[0].toLowerCase() !== DOWNLOAD_HOST) return false;
    const path = new URL(req.url ?? "/", "https://download.invalid").pathname;
    const p = this.published;
    if (path === MANIFEST_PATH) {
      if (this.manifestFailure === "server_error") return text(res, 500, "text/html", "<h1>500</h1>");
      if (this.manifestFailure === "not_json") return text(res, 200, "application/json", "<html>维护中</html>");
      if (this.manifestFailure === "deep") {
        const notes = "[".repeat(DEEP_MANIFEST_LEVELS) + "]".repeat(DEEP_MANIFEST_LEVELS);
        return text(res, 200, "application/json", `{"version":"9.9.9","notes":${notes},"platforms":{}}`);
      }
      if (!p) return text(res, 404, "text/plain", "no release");
      const platforms = this.manifestFailure === "no_platform" ? {} : {
        "linux-x86_64": { url: `https://${host}${PACKAGE_PREFIX}${p.file}`, signature: Buffer.from(p.minisig).toString("base64") },
      };
      return text(res, 200, "application/json", JSON.stringify({ version: p.version, notes: p.notes, pub_date: p.pub_date, platforms }));
    }
    if (p && path === PACKAGE_PREFIX + p.file) {
      this.downloads++;
      void this.sendPackage(res, p);
      return true;
    }
    return text(res, 404, "text/plain", "not found");
  }

  private async sendPackage(res: ServerResponse, p: Published): Promise<void> {
    const headers: Record<string, string | number> = { "Content-Type": "application/gzip" };
    if (p.variant === "oversized") {
      // Announces more than any client should accept, then starts sending.
      res.writeHead(200, { ...headers, "Content-Length": 600 * 1024 * 1024 });
      res.write(p.bytes);
      setTimeout(() => res.destroy(), 2000);
      return;
    }
    if (p.variant !== "no_length") headers["Content-Length"] = p.bytes.length;
    res.writeHead(200, headers);
    const end = p.variant === "truncated" ? p.bytes.length >> 1 : p.bytes.length;
    const chunk = 64 * 1024;
    for (let at = 0; at < end; at += chunk) {
      if (res.destroyed) return;
      res.write(p.bytes.subarray(at, Math.min(end, at + chunk)));
      if (this.slowMs) await new Promise((r) => setTimeout(r, this.slowMs));
    }
    if (p.variant === "truncated") {
      // What was written reaches the client before the connection is cut, so it sees half a body.
      await new Promise((done) => res.write("", () => done(undefined)));
      res.destroy();
    } else res.end();
  }
}

function text(res: ServerResponse, status: number, type: string, body: string): true {
  res.writeHead(status, { "Content-Type": `${type}; charset=utf-8`, "Content-Length": Buffer.byteLength(body) });
  res.end(body);
  return true;
}
