// Per-user installations for tests: tarballs made from the build under test by the
// scripts users get, installed into a test's own HOME.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { binary, repoRoot } from './harness.mjs';

const buildDir = dirname(dirname(binary));

/** frp's own client beside the repository (or in NV_FRP_BIN); null when this machine has none. */
export function realAgent() {
  const agent = join(process.env.NV_FRP_BIN || join(repoRoot, '../shared/frp/bin'), 'frpc');
  return existsSync(agent) ? agent : null;
}

/** Links the build's program for `agent`, as `make package AGENT=` does. */
export function buildProgramFor(agent) {
  execFileSync('cmake', ['-S', repoRoot, '-B', buildDir, `-DNV_PACKAGE_AGENT=${agent}`], { stdio: 'pipe' });
  execFileSync('cmake', ['--build', buildDir, '--target', 'norvane_packaged'], { stdio: 'pipe' });
}

/** A package of the build; `version` overrides the version it names, `agent` the stand-in agent. */
export function buildPackage(out, version, agent) {
  const args = [buildDir, out, ...(version ? ['--version', version] : []), ...(agent ? ['--agent', agent] : [])];
  execFileSync(join(repoRoot, 'scripts/make-user-package.sh'), args, { stdio: 'pipe' });
  return out;
}

/** Installs a package into the test's HOME; returns the installation's paths. */
export function installPackage(dirs, tarball) {
  execFileSync(join(repoRoot, 'scripts/install-user.sh'), [tarball], {
    env: { ...process.env, HOME: dirs.home, XDG_DATA_HOME: dirs.data, NORVANE_PREFIX: '' },
    stdio: 'pipe',
  });
  const root = join(dirs.home, '.local/lib/norvane');
  return { root, launcher: join(root, 'norvane'), current: join(root, 'current') };
}
