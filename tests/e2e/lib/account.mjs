// Sign-in through the stand-in dashboard, as a user with a browser would do it.
import { existsSync, lstatSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { makeDirs, ms, startApp, waitFor } from './harness.mjs';
import { API_URL, DASHBOARD_URL, SEED_KEY } from './service.mjs';

const authorizeBrowser = join(import.meta.dirname, 'authorize-browser.sh');

/** Environment for startApp: trust the stand-in, and a "browser" that authorizes at once. */
export function appEnv(service, dirs) {
  return { ...service.env, BROWSER: `${authorizeBrowser} ${browserLog(dirs)} %s` };
}

export const browserLog = (dirs) => join(dirs.root, 'browser.log');

export function browserVisits(dirs) {
  const file = browserLog(dirs);
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}

/** Shown and focused, not merely present. */
export const visible = (app, label) =>
  app.evaluate(label, () => document.visibilityState === 'visible' && document.hasFocus());

export const hidden = (app, label) => app.evaluate(label, () => document.visibilityState === 'hidden');

/** Waits until the console is the one window in front after a sign-in. */
export async function waitForConsole(app) {
  try {
    await waitFor(() => visible(app, 'console'), 'the console window in front', ms(30000));
  } catch (e) {
    // Say which half was missing, and what the program said, so a rare miss can be read.
    const state = await app
      .evaluate('console', () => `${document.visibilityState}, focus ${document.hasFocus()}, ${document.readyState}`)
      .catch((err) => `no answer: ${err.message}`);
    throw new Error(`${e.message} (console page: ${state})\n${app.output().slice(-4000)}`);
  }
  await waitFor(() => hidden(app, 'login'), 'the login window hidden');
}

/** The whole browser sign-in started by the core's command, as the login screen does. */
export async function signIn(app, service) {
  await service.control('POST', '/__dev/scenario', { auto_authorize: true });
  await app.invoke('login', 'sso_begin', { dashboardUrl: DASHBOARD_URL, apiUrl: API_URL });
  await waitForConsole(app);
}

/** A program signed in through the browser, its console in front: where most page suites start. `opts` go to startApp. */
export async function startSignedIn(service, opts = {}) {
  const dirs = opts.dirs || makeDirs();
  const app = await startApp({ ...opts, dirs, env: { ...appEnv(service, dirs), ...opts.env } });
  await signIn(app, service);
  return { dirs, app, page: await app.page('console') };
}

/** startApp options for a program that finds the seed key in its fresh keyring, as an earlier sign-in leaves it. */
export function withSeedKey(service) {
  const store =
    'printf %s "$NV_SEED_KEY" | secret-tool store --label=Norvane xdg:schema com.norvane.client.Credential ' +
    'service com.norvane.client account secret_key && exec "$@"';
  return { wrap: ['sh', '-c', store, 'sh'], env: { ...service.env, NV_SEED_KEY: SEED_KEY } };
}

/** Keys the stand-in accepts right now, the seed key excluded: those the exchange issued. */
export async function issuedKeys(service, seed) {
  const state = await service.control('GET', '/__dev/state');
  return state.keys.filter((k) => k !== seed);
}

/** Every regular file below `root`, with its text. */
export function filesBelow(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const st = lstatSync(path);
      if (st.isDirectory()) walk(path);
      else if (st.isFile()) out.push({ path, text: readFileSync(path, 'latin1') });
    }
  };
  if (existsSync(root)) walk(root);
  return out;
}

/** Ends what a suite started: the program, the stand-in service, and the test's folders. */
export async function tearDown({ app, service, dirs }) {
  await app?.stop();
  await service?.stop();
  if (dirs && !process.env.NV_E2E_KEEP) rmSync(dirs.root, { recursive: true, force: true });
}
