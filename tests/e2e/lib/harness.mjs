// Starts the real program under its own Xvfb display with its own HOME and XDG
// folders, connects over CDP and finds each window's page by its label.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../../..');
export const binary = process.env.NORVANE_BIN || join(repoRoot, 'build/bin/norvane');
export const artifactsDir = process.env.NV_E2E_ARTIFACTS || join(repoRoot, 'build/e2e-artifacts');

// The tools the tests run (gdbus, xprop, secret-tool) print the program's Chinese
// texts in the locale they find, and a bare system sets none ("?? Norvane"). Every
// Debian has C.UTF-8; the program itself gets only what programEnv gives it.
process.env.LC_ALL = 'C.UTF-8';

// One factor scales every wait, for slow machines.
const scale = Number(process.env.NV_TEST_TIME_SCALE) > 0 ? Number(process.env.NV_TEST_TIME_SCALE) : 1;
export const ms = (n) => Math.round(n * scale);

export const sleep = (n) => new Promise((r) => setTimeout(r, n));
// For time-outs raced against an event: unref'd, so a lost race never keeps a finished
// test file's process alive.
const deadline = (n) => new Promise((r) => setTimeout(r, n).unref());

/** Polls `fn` until it returns a truthy value; throws `what` after `timeout`. */
export async function waitFor(fn, what, timeout = ms(15000), interval = 100) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(interval);
  }
}

function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', rej);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

// Bounded per try: a port held by a socket nobody serves accepts and never answers.
async function devToolsUp(port) {
  const res = await fetch(`http://127.0.0.1:${port}/json/version`, { signal: AbortSignal.timeout(ms(3000)) });
  return res.ok;
}

function exited(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve({ code: proc.exitCode, signal: proc.signalCode });
  return new Promise((res) => proc.once('exit', (code, signal) => res({ code, signal })));
}

function killGroup(proc, signal) {
  try {
    process.kill(-proc.pid, signal);
  } catch {
    // already gone
  }
}

/** An Xvfb display of our own: a number whose lock and socket are free. */
export async function startXvfb() {
  for (let n = 90 + Math.floor(Math.random() * 400); n < 1000; n++) {
    if (existsSync(`/tmp/.X${n}-lock`) || existsSync(`/tmp/.X11-unix/X${n}`)) continue;
    // -noreset: a client leaving (a quick xprop) must not reset the server under the next one.
    const proc = spawn('Xvfb', [`:${n}`, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], {
      stdio: 'ignore',
      detached: true,
    });
    const gone = exited(proc);
    const up = await Promise.race([
      waitFor(() => existsSync(`/tmp/.X11-unix/X${n}`), 'Xvfb', ms(10000)).then(() => true, () => false),
      gone.then(() => false),
    ]);
    if (up) {
      return {
        display: `:${n}`,
        async stop() {
          killGroup(proc, 'SIGTERM');
          await Promise.race([gone, deadline(ms(3000))]);
          killGroup(proc, 'SIGKILL');
        },
      };
    }
    killGroup(proc, 'SIGKILL');
  }
  throw new Error('no free X display');
}

/** Fresh HOME and XDG folders under one temporary root, whose name begins with `prefix`. */
export function makeDirs(prefix = 'nv-e2e-') {
  const root = mkdtempSync(join(tmpdir(), prefix));
  const dirs = {
    root,
    home: join(root, 'home'),
    config: join(root, 'config'),
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    runtime: join(root, 'runtime'),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  dirs.appConfig = join(dirs.config, 'com.norvane.client');
  dirs.appData = join(dirs.data, 'com.norvane.client');
  dirs.appLogs = join(dirs.appData, 'logs');
  return dirs;
}

function programEnv(dirs, display, port, extra) {
  const env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    DISPLAY: display,
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...extra,
  };
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  for (const [k, v] of Object.entries(env)) if (v === undefined || v === null) delete env[k];
  return env;
}

/**
 * Starts the program and connects to it.
 * opts: prefs (object, written as prefs.json), files ({relative path in the
 * config folder: text}), env (extra variables; null removes one), session
 * (false: no session bus, so no credential store), wrap (argv prefix run
 * inside the session), binary (another program path, e.g. an installed
 * launcher), dirs and display (to reuse), connect (false: do not wait for CDP).
 */
export async function startApp(opts = {}) {
  const dirs = opts.dirs || makeDirs();
  const ownDisplay = opts.display ? null : await startXvfb();
  const display = opts.display || ownDisplay.display;
  mkdirSync(dirs.appConfig, { recursive: true });
  if (opts.prefs) writeFileSync(join(dirs.appConfig, 'prefs.json'), JSON.stringify(opts.prefs, null, 2));
  for (const [name, text] of Object.entries(opts.files || {})) {
    mkdirSync(dirname(join(dirs.appConfig, name)), { recursive: true });
    writeFileSync(join(dirs.appConfig, name), text);
  }
  const port = await freePort();
  const noBus = opts.session === false ? { DBUS_SESSION_BUS_ADDRESS: 'disabled:' } : {};
  const env = programEnv(dirs, display, port, { ...noBus, ...opts.env });
  // By default a private session bus with an unlocked keyring, like a desktop
  // session; without one, libsecret would autolaunch a bus that outlives the test.
  const session = opts.session === false ? [] : ['dbus-run-session', '--', join(here, 'session.sh')];
  const argv = [...session, ...(opts.wrap || []), opts.binary || binary, ...(opts.args || [])];
  const startedAt = Date.now();
  const proc = spawn(argv[0], argv.slice(1), { env, cwd: dirs.home, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const keep = (chunk) => {
    output += chunk;
    if (output.length > 200000) output = output.slice(-100000);
  };
  proc.stdout.on('data', keep);
  proc.stderr.on('data', keep);
  const exit = exited(proc);

  const labels = new WeakMap();
  let browser = null;
  let stopped = false;

  const app = {
    proc,
    dirs,
    display,
    port,
    env,
    startedAt,
    exit,
    output: () => output,
    get browser() {
      return browser;
    },

    /** Map of label → puppeteer Page. A frozen page answers nothing, so labels are cached. */
    async pages() {
      const found = new Map();
      for (const page of await browser.pages()) {
        if (!labels.has(page)) {
          const label = await Promise.race([
            page.evaluate(() => window.__NORVANE__?.window.label ?? null).catch(() => null),
            deadline(ms(3000)).then(() => null),
          ]);
          if (label) labels.set(page, label);
        }
        if (labels.has(page)) found.set(labels.get(page), page);
      }
      return found;
    },

    async page(label) {
      return waitFor(async () => (await app.pages()).get(label), `the "${label}" page`);
    },

    /** Evaluates in a window's page, failing instead of hanging on a frozen one. */
    async evaluate(label, fn, ...args) {
      const page = await app.page(label);
      return Promise.race([
        page.evaluate(fn, ...args),
        deadline(ms(10000)).then(() => {
          throw new Error(`"${label}" did not answer (suspended?)`);
        }),
      ]);
    },

    invoke(label, cmd, args) {
      return app.evaluate(label, (c, a) => window.__NORVANE__.invoke(c, a), cmd, args ?? {});
    },

    async screenshot(label, name) {
      mkdirSync(artifactsDir, { recursive: true });
      const path = join(artifactsDir, `${name}.png`);
      await (await app.page(label)).screenshot({ path });
      return path;
    },

    /** Another launch of the program with the same environment; resolves with its exit (`.pid` at once). */
    launchAgain(extraEnv = {}) {
      const second = spawn(argv[0], argv.slice(1), {
        env: { ...env, QTWEBENGINE_REMOTE_DEBUGGING: undefined, ...extraEnv },
        cwd: dirs.home,
        detached: true,
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      let out = '';
      second.stdout.on('data', (c) => (out += c));
      second.stderr.on('data', (c) => (out += c));
      const done = exited(second).then((r) => ({ ...r, output: out, pid: second.pid }));
      done.pid = second.pid;
      return done;
    },

    alive() {
      return proc.exitCode === null && proc.signalCode === null;
    },

    /** Ends the program (TERM, then KILL for the whole group) and cleans up. */
    async stop({ keepDirs = false } = {}) {
      if (stopped) return;
      stopped = true;
      if (browser) browser.disconnect().catch(() => {});
      if (app.alive()) {
        killGroup(proc, 'SIGTERM');
        await Promise.race([exit, deadline(ms(10000))]);
      }
      killGroup(proc, 'SIGKILL');
      await Promise.race([exit, deadline(ms(5000))]);
      if (ownDisplay) await ownDisplay.stop();
      if (!keepDirs && !opts.dirs && !process.env.NV_E2E_KEEP) rmSync(dirs.root, { recursive: true, force: true });
    },
  };

  const connect = async () => {
    browser = await puppeteer.connect({
      browserURL: `http://127.0.0.1:${port}`,
      defaultViewport: null,
      protocolTimeout: ms(30000),
    });
  };

  /** Drops the CDP connection: the engine freezes no page while a debugger is attached. */
  app.detach = async () => {
    if (browser) await browser.disconnect().catch(() => {});
    browser = null;
  };
  app.attach = async () => {
    if (!browser) await connect();
  };
  /** Connects to the copy that replaced the program on the same DevTools port (a relaunch). */
  app.reconnect = async (timeout = ms(60000)) => {
    await app.detach();
    await waitFor(() => devToolsUp(port), 'the DevTools endpoint of the relaunched program', timeout);
    await connect();
  };

  if (opts.connect === false) return app;
  try {
    const state = await waitFor(
      async () => {
        if (!app.alive()) return 'exited';
        return (await devToolsUp(port)) && 'up';
      },
      'the DevTools endpoint',
      ms(30000),
    );
    if (state === 'exited') throw new Error(`the program exited early:\n${output}`);
    await connect();
  } catch (e) {
    await app.stop();
    throw e;
  }
  return app;
}
