// The web UI inside the real program: the login screen, the console frame after
// a sign-in against the stand-in, the theme shared by both windows, and the way
// back to the login window when the service stops accepting the key.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { appEnv, hidden, visible, waitForConsole, tearDown } from './lib/account.mjs';
import { makeDirs, ms, sleep, startApp, waitFor } from './lib/harness.mjs';
import { startService } from './lib/service.mjs';

const EXPIRED = '登录已失效，请重新登录';

const text = (app, label, selector = 'body') =>
  app.evaluate(label, (s) => document.querySelector(s)?.innerText ?? '', selector);

const isDark = (app, label) => app.evaluate(label, () => document.documentElement.classList.contains('nv-dark'));

describe('the UI in both windows', () => {
  let service;
  let dirs;
  let app;

  before(async () => {
    service = await startService();
    await service.control('POST', '/__dev/scenario', { auto_authorize: true });
    dirs = makeDirs();
    app = await startApp({ dirs, env: appEnv(service, dirs) });
  });
  after(async () => {
    await tearDown({ app, service, dirs });
  });

  it('the login window shows the login screen, light by default', async () => {
    await waitFor(() => visible(app, 'login'), 'the login window in front');
    const shown = await waitFor(async () => {
      const t = await text(app, 'login');
      return t.includes('授权登录') && t;
    }, 'the login screen rendered');
    for (const s of ['Norvane', '诺凡内网穿透', '欢迎回来', '登录以继续，让连接如常。', '还没有账号？', '免费注册']) {
      assert.ok(shown.includes(s), `"${s}" in ${JSON.stringify(shown)}`);
    }
    assert.equal(await isDark(app, 'login'), false);
    await app.screenshot('login', 'ui-login-light');
  });

  it('signing in shows the console with the account in the sidebar', async () => {
    const login = await app.page('login');
    await login.locator('button::-p-text(授权登录)').click();
    await waitForConsole(app);
    const sidebar = await waitFor(async () => {
      const t = await text(app, 'console', 'aside');
      return t.includes('138****6688') && t;
    }, 'the phone number in the sidebar');
    for (const s of ['Pro 进阶版', '首页', '隧道', '域名', '商店', '设置']) assert.ok(sidebar.includes(s), `"${s}" in ${JSON.stringify(sidebar)}`);
    assert.equal(await isDark(app, 'console'), false);
    await app.screenshot('console', 'ui-console-light');
  });

  it('the theme stored by the console turns the login window dark, and the console after a reload', async () => {
    await app.evaluate('console', () => localStorage.setItem('nv-theme', 'dark'));
    await waitFor(() => isDark(app, 'login'), 'the login window dark');
    const page = await app.page('console');
    await page.reload({ waitUntil: 'load' });
    await waitFor(() => isDark(app, 'console'), 'the console dark after a reload');
    await waitFor(async () => (await text(app, 'console', 'aside')).includes('138****6688'), 'the sidebar again');
    // Text colour from the dark token set, so styles follow the class.
    const ink = await app.evaluate('console', () => getComputedStyle(document.documentElement).getPropertyValue('--nv-ink').trim());
    assert.equal(ink.toLowerCase(), '#eef1f7');
    await app.screenshot('console', 'ui-console-dark');
  });

  it('an expired key returns to the login window with one warning toast', async () => {
    await app.evaluate('login', (warning) => {
      window.__expiredToasts = 0;
      new MutationObserver((changes) => {
        for (const c of changes)
          for (const n of c.addedNodes)
            if (n.nodeType === 1 && n.matches('.ant-message-notice') && n.textContent.includes(warning)) window.__expiredToasts++;
            else if (n.nodeType === 1)
              window.__expiredToasts += [...n.querySelectorAll('.ant-message-notice')].filter((e) => e.textContent.includes(warning)).length;
      }).observe(document.body, { childList: true, subtree: true });
    }, EXPIRED);
    await service.control('POST', '/__dev/expire-keys');
    // A changed query re-runs the console's loaders, which ask for the user again.
    await app.evaluate('console', () => {
      location.hash = `#/?again=${Date.now()}`;
    });
    await waitFor(() => visible(app, 'login'), 'the login window in front again', ms(30000));
    assert.equal(await hidden(app, 'console'), true);
    await waitFor(async () => (await text(app, 'login')).includes(EXPIRED), 'the warning toast');
    // The toast slides in; the picture should show it in place.
    await waitFor(
      () =>
        app.evaluate('login', () => {
          const n = document.querySelector('.ant-message-notice-wrapper');
          return n && !/appear|enter/.test(n.className) && getComputedStyle(n).opacity === '1';
        }),
      'the toast in place',
    );
    await app.screenshot('login', 'ui-login-dark');
    assert.equal(await isDark(app, 'login'), true);
    assert.equal(await app.invoke('login', 'has_session'), false, 'the expired key was dropped');
    assert.ok((await text(app, 'login')).includes('授权登录'), 'the login screen is back at its start');
    // Both expiry signals reach the login window; the second must not add a toast.
    await sleep(ms(1500));
    assert.equal(await app.evaluate('login', () => window.__expiredToasts), 1);
  });
});
