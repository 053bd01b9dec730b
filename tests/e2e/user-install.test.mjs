// The per-user package as a user gets it: unpacked anywhere, its install.sh
// puts it under a fresh HOME without root (launcher, menu entry, icons), the
// installed program starts, and its uninstall.sh removes the program but keeps
// settings, logs and the stored key unless --purge is given.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { filesBelow, tearDown } from './lib/account.mjs';
import { makeDirs, ms, startApp, waitFor } from './lib/harness.mjs';
import { buildPackage } from './lib/install.mjs';

const sessionScript = join(import.meta.dirname, 'lib/session.sh');

describe('the per-user package in a fresh HOME', () => {
  let dirs;
  let app;
  let unpacked;
  let env;
  let root;

  /**
   * Runs a command as the user would, inside a session bus with the HOME's keyring.
   * Its output goes through files: the keyring daemon outlives the session and
   * would hold a pipe open.
   */
  const asUser = (argv) => {
    const out = join(dirs.root, 'out');
    const err = join(dirs.root, 'err');
    const run = spawnSync('dbus-run-session', ['--', sessionScript, 'sh', '-c', 'o=$0 e=$1; shift; "$@" >"$o" 2>"$e"', out, err, ...argv], {
      env,
      cwd: dirs.home,
      stdio: 'ignore',
      timeout: ms(30000),
    });
    return { status: run.status, stdout: readFileSync(out, 'utf8'), stderr: readFileSync(err, 'utf8') };
  };
  const storedKey = () =>
    asUser(['secret-tool', 'lookup', 'service', 'com.norvane.client', 'account', 'secret_key']).stdout.trim();
  const iconsBelow = (base) =>
    existsSync(base) ? readdirSync(base).filter((size) => existsSync(join(base, size, 'apps'))) : [];

  before(() => {
    dirs = makeDirs();
    env = {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      HOME: dirs.home,
      XDG_CONFIG_HOME: dirs.config,
      XDG_DATA_HOME: dirs.data,
      XDG_RUNTIME_DIR: dirs.runtime,
    };
    unpacked = join(dirs.root, 'download');
    mkdirSync(unpacked);
    const tarball = buildPackage(join(dirs.root, 'norvane.tar.gz'));
    execFileSync('tar', ['-xzf', tarball, '-C', unpacked]);
    root = join(dirs.home, '.local/lib/norvane');
  });
  after(() => tearDown({ app, dirs }));

  it('install.sh lays out the launcher, a valid menu entry that starts it, and the icons', () => {
    const out = execFileSync(join(unpacked, 'install.sh'), [], { env, encoding: 'utf8' });
    assert.match(out, /已安装 Norvane/);
    const launcher = join(root, 'norvane');
    assert.equal(readlinkSync(join(dirs.home, '.local/bin/norvane')), launcher);
    const desktop = join(dirs.data, 'applications/com.norvane.client.desktop');
    assert.match(readFileSync(desktop, 'utf8'), new RegExp(`^Exec="${launcher}"$`, 'm'));
    execFileSync('desktop-file-validate', [desktop]);
    assert.deepEqual(iconsBelow(join(dirs.data, 'icons/hicolor')).sort(), ['128x128', '256x256', '32x32', 'scalable']);
    assert.ok(existsSync(join(root, 'current/uninstall.sh')), 'the uninstaller comes with the installation');
  });

  it('the installed program starts on its sign-in window; while it runs, uninstall.sh and a reinstall of its version refuse, and another version goes in beside it', async () => {
    app = await startApp({ dirs, binary: join(root, 'norvane'), prefs: { hideOnStart: false, closeAction: 'tray' } });
    await waitFor(() => app.evaluate('login', () => document.visibilityState === 'visible'), 'the sign-in window');
    const running = readlinkSync(join(root, 'current'));
    const program = () => statSync(join(root, running, 'norvane')).ino;
    const before = program();

    const refused = spawnSync(join(root, 'current/uninstall.sh'), [], { env, encoding: 'utf8' });
    assert.equal(refused.status, 1);
    assert.match(refused.stderr, /Norvane 正在运行/);
    assert.ok(existsSync(join(root, 'norvane')), 'nothing removed while it runs');

    const again = spawnSync(join(unpacked, 'install.sh'), [], { env, encoding: 'utf8' });
    assert.equal(again.status, 1);
    assert.match(again.stderr, new RegExp(`Norvane ${running} 正在运行`));
    assert.equal(program(), before, 'the running version\'s folder is not replaced');

    const next = buildPackage(join(dirs.root, 'next.tar.gz'), '99.0.0');
    const beside = spawnSync(join(unpacked, 'install.sh'), [next], { env, encoding: 'utf8' });
    assert.equal(beside.status, 0, beside.stderr);
    assert.equal(readlinkSync(join(root, 'current')), '99.0.0', 'the new version starts next time');
    assert.equal(program(), before, 'the running version stays in its folder');
    assert.ok(app.alive(), 'the running program goes on');
    await app.stop({ keepDirs: true });
    app = null;
  });

  it('uninstall.sh removes the program and keeps settings, logs and the key; --purge removes those too', () => {
    assert.equal(asUser(['sh', '-c', 'printf k | secret-tool store --label=Norvane service com.norvane.client account secret_key']).status, 0);
    const logs = join(dirs.data, 'com.norvane.client/logs');
    assert.ok(existsSync(join(logs, 'Norvane.log')), 'the program wrote its log');
    mkdirSync(join(dirs.config, 'autostart'), { recursive: true });
    writeFileSync(join(dirs.config, 'autostart/com.norvane.client.desktop'), `[Desktop Entry]\nExec="${join(root, 'norvane')}"\n`);

    const kept = asUser([join(root, 'current/uninstall.sh')]);
    assert.equal(kept.status, 0, kept.stderr);
    for (const gone of [root, join(dirs.home, '.local/bin/norvane'), join(dirs.data, 'applications/com.norvane.client.desktop'), join(dirs.config, 'autostart/com.norvane.client.desktop')])
      assert.equal(existsSync(gone), false, `${gone} removed`);
    assert.deepEqual(filesBelow(join(dirs.data, 'icons')), [], 'icons removed');
    assert.ok(existsSync(join(dirs.config, 'com.norvane.client/prefs.json')), 'settings kept');
    assert.ok(existsSync(join(logs, 'Norvane.log')), 'logs kept');
    assert.equal(storedKey(), 'k', 'the stored key kept');

    execFileSync(join(unpacked, 'install.sh'), [], { env });
    const purged = asUser([join(root, 'current/uninstall.sh'), '--purge']);
    assert.equal(purged.status, 0, purged.stderr);
    assert.equal(existsSync(root), false);
    assert.equal(existsSync(join(dirs.config, 'com.norvane.client')), false, 'settings removed');
    assert.equal(existsSync(join(dirs.data, 'com.norvane.client')), false, 'logs removed');
    assert.equal(storedKey(), '', 'the stored key removed');
  });
});
