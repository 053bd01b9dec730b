import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Service } from "./support";

const svc = new Service();
let work = "";
let tarball = "";

before(async () => {
  await svc.start();
  work = mkdtempSync(join(tmpdir(), "nv-update-test-"));
  writeFileSync(join(work, "VERSION"), "2.0.6\n");
  tarball = join(work, "package.tar.gz");
  execFileSync("tar", ["-czf", tarball, "-C", work, "VERSION"]);
});
after(async () => {
  await svc.stop();
  rmSync(work, { recursive: true, force: true });
});

/** A request to the download host, which shares the API's port. */
function download(path: string): Promise<{ status: number; headers: Record<string, unknown>; body: Buffer }> {
  const port = new URL(svc.api).port;
  return new Promise((resolve, reject) => {
    const req = request(
      { host: "127.0.0.1", port, path, servername: "download.norvane.localhost", headers: { Host: `download.norvane.localhost:${port}` }, ca: readFileSync(svc.ca) },
      (res) => {
        const parts: Buffer[] = [];
        res.on("data", (c: Buffer) => parts.push(c));
        res.on("end", () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(parts) }));
        res.on("error", reject);
      },
    );
    req.on("error", reject);
    req.end();
  });
}

/** Publishes, fetches manifest and package, and asks minisign (requiring a prehashed signature) for its verdict. */
async function fetchAndVerify(variant: string | null) {
  assert.equal((await svc.control("POST", "/__dev/update/publish", { version: "2.0.6", notes: "- 修复", package_path: tarball, variant })).status, 200);
  const manifest = await download("/client/linux/latest.json");
  assert.equal(manifest.status, 200);
  const m = JSON.parse(manifest.body.toString("utf8"));
  const entry = m.platforms["linux-x86_64"];
  const pkg = await download(new URL(entry.url).pathname);
  writeFileSync(join(work, "got.tar.gz"), pkg.body);
  writeFileSync(join(work, "got.minisig"), Buffer.from(entry.signature, "base64"));
  const key = (await svc.control("GET", "/__dev/update")).json.key_file;
  let accepted = true;
  try {
    execFileSync("minisign", ["-V", "-H", "-q", "-p", key, "-x", join(work, "got.minisig"), "-m", join(work, "got.tar.gz")], { stdio: "ignore" });
  } catch {
    accepted = false;
  }
  return { manifest: m, pkg, accepted };
}

test("the download host serves a manifest and a package that minisign accepts", async () => {
  const { manifest, pkg, accepted } = await fetchAndVerify(null);
  assert.equal(manifest.version, "2.0.6");
  assert.equal(manifest.notes, "- 修复");
  assert.match(manifest.platforms["linux-x86_64"].url, /^https:\/\/download\.norvane\.localhost:\d+\/client\/linux\//);
  assert.equal(Number(pkg.headers["content-length"]), readFileSync(tarball).length);
  assert.equal(accepted, true);
  const key = (await svc.control("GET", "/__dev/update")).json.key;
  assert.equal(key.length, 152);
});

test("tampered variants are refused by minisign itself", async () => {
  for (const variant of ["package_byte", "signature_byte", "trusted_comment", "other_key", "legacy"]) {
    assert.equal((await fetchAndVerify(variant)).accepted, false, variant);
  }
});

test("no length, a failing manifest and unknown controls", async () => {
  const { pkg, accepted } = await fetchAndVerify("no_length");
  assert.equal(pkg.headers["content-length"], undefined);
  assert.equal(accepted, true);
  await svc.control("POST", "/__dev/update/manifest", { fail: "server_error" });
  assert.equal((await download("/client/linux/latest.json")).status, 500);
  await svc.control("POST", "/__dev/update/manifest", { fail: "deep" });
  const deep = (await download("/client/linux/latest.json")).body.toString("utf8");
  assert.ok(deep.length < 1 << 20 && deep.startsWith('{"version":"9.9.9","notes":' + "[".repeat(400_000) + "]"));
  assert.equal((await svc.control("POST", "/__dev/update/manifest", { fail: "nope" })).status, 400);
  assert.equal((await svc.control("POST", "/__dev/update/publish", { version: "1", package_path: tarball, variant: "nope" })).status, 400);
  await svc.control("DELETE", "/__dev/update");
  assert.equal((await download("/client/linux/latest.json")).status, 404);
});
