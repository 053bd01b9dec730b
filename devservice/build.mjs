// Bundles the service, the stand-in agent and the tests into dist/. The agent
// is one self-contained CommonJS file so it still runs after being copied
// beside the program's executable.
import { build } from "esbuild";
import { chmodSync, mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";

rmSync("dist", { recursive: true, force: true });
mkdirSync("dist/test", { recursive: true });
// Extensionless files follow the nearest package.json's module type.
writeFileSync("dist/package.json", '{ "type": "commonjs" }\n');

const common = { bundle: true, platform: "node", target: "node20", format: "cjs", logLevel: "warning" };

await build({ ...common, entryPoints: ["src/server/main.ts"], outfile: "dist/server.js" });
await build({
  ...common,
  entryPoints: ["src/agent/frpc.ts"],
  outfile: "dist/frpc",
  banner: { js: "#!/usr/bin/env node" },
});
chmodSync("dist/frpc", 0o755);

const tests = readdirSync("test").filter((f) => f.endsWith(".test.ts")).map((f) => `test/${f}`);
if (tests.length > 0) {
  await build({ ...common, entryPoints: tests, outdir: "dist/test", packages: "external" });
}
