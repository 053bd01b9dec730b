// The first screen each window is served with, before its script runs, against the one the
// app then draws: the same boxes in the same places, so taking over shows no jump.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { appEnv, signIn, tearDown, visible } from './lib/account.mjs';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeDirs, repoRoot, startApp, waitFor } from './lib/harness.mjs';
import { startService } from './lib/service.mjs';

// The page the program embeds, as its build left it.
const servedPage = () => readFileSync(join(repoRoot, 'ui/dist/index.html'), 'utf8');

/** Boxes of `selectors` in the live window and in its served drawing, laid over it. */
function boxesOfBoth(html, label, selectors) {
  return (async () => {
    const served = new DOMParser().parseFromString(html, 'text/html');
    const theme = document.documentElement.classList.contains('nv-dark') ? 'dark' : 'light';
    const drawing = served.querySelector(`.nv-first.is-${label}-${theme}`);
    if (!drawing) return { error: `no served drawing for ${label} ${theme}` };
    const host = document.createElement('div');
    host.style.cssText = 'position:fixed;inset:0;z-index:-1;pointer-events:none';
    host.append(document.importNode(drawing, true));
    document.body.append(host);
    try {
      const live = document.querySelector('#root');
      const box = (root, sel) =>
        [...root.querySelectorAll(sel)].map((el) => {
          const r = el.getBoundingClientRect();
          return [sel, Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)].join(' ');
        });
      return { live: selectors.flatMap((s) => box(live, s)), served: selectors.flatMap((s) => box(host, s)) };
    } finally {
      host.remove();
    }
  })();
}

describe('the first screens the page is served with', () => {
  let service;
  let app;
  let dirs;

  before(async () => {
    service = await startService();
    dirs = makeDirs();
    app = await startApp({ dirs, env: appEnv(service, dirs) });
  });
  after(async () => {
    await tearDown({ app, service, dirs });
  });

  it('draw the sign-in card where the app draws it', async () => {
    await waitFor(() => visible(app, 'login'), 'the login window in front');
    await waitFor(() => app.evaluate('login', () => !!document.querySelector('#root button.nv-login-btn')), 'the app drawn');
    const sel = ['.nv-titlebar', '.nv-login-card', '.nv-mascot', '.nv-login-brand', '.nv-login-heading', '.nv-login-line', '.nv-login-btn', '.nv-login-footer'];
    const b = await app.evaluate('login', boxesOfBoth, servedPage(), 'login', sel);
    assert.equal(b.error, undefined);
    assert.equal(b.live.length, sel.length);
    assert.deepEqual(b.served, b.live);
  });

  it('draw the console frame where the app draws it', async () => {
    await signIn(app, service);
    await waitFor(() => app.evaluate('console', () => performance.getEntriesByName('nv:console-first-page').length > 0), 'the first page');
    const sel = ['.nv-titlebar', '.nv-brand-strip', '.nv-side-brand', '.nv-nav .nv-nav-item', '.nv-side-footer .nv-nav-item', '.nv-account-card', '.nv-content'];
    const b = await app.evaluate('console', boxesOfBoth, servedPage(), 'console', sel);
    assert.equal(b.error, undefined);
    assert.ok(b.live.length >= sel.length);
    assert.deepEqual(b.served, b.live);
  });
});
