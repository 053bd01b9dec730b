// Per-user installations for tests: tarballs made from the build under test by the
// scripts users get, installed into a test's own HOME.
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { binary, repoRoot } from './harness.mjs';

const buildDir = dirname(dirname(binary));

/** A package of the build; `version` overrides the version it names. */
export function buildPackage(out, version) {
  const args = [buildDir, out, ...(version ? ['--version', version] : [])];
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
