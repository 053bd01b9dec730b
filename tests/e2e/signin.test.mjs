// Browser sign-in against the stand-in dashboard, the key kept in the keyring
// across restarts, and sign-out, on the real program.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { appEnv, browserVisits, filesBelow, hidden, issuedKeys, visible, waitForConsole, tearDown } from './lib/account.mjs';
import { makeDirs, ms, startApp, waitFor } from './lib/harness.mjs';
import { SEED_KEY, startService } from './lib/service.mjs';

describe('sign-in, restart and sign-out with one HOME and keyring', () => {
  let service;
  let dirs;
  let app;
  let key;
  const launch = () => startApp({ dirs, env: appEnv(service, dirs) });

  before(async () => {
    service = await startService();
    dirs = makeDirs();
  });
  after(async () => {
    await tearDown({ app, service, dirs });
  });

  it('the sign-in button ends in the console with the key stored, never logged', async () => {
    await service.control('POST', '/__dev/scenario', { auto_authorize: true });
    app = await launch();
    await waitFor(() => visible(app, 'login'), 'the login window in front');
    assert.equal(await app.invoke('login', 'has_session'), false);

    const login = await app.page('login');
    await login.locator('button::-p-text(授权登录)').click();
    await waitForConsole(app);
    assert.equal(await app.invoke('console', 'has_session'), true);

    const visits = browserVisits(dirs);
    assert.equal(visits.length, 1, visits.join('\n'));
    assert.match(visits[0], /^200 http:\/\/127\.0\.0\.1:\d+\/callback\?code=/);
    const exchanges = await service.control('GET', '/__dev/requests?path=/public/oidc/exchange');
    assert.equal(exchanges.length, 1);
    assert.equal(exchanges[0].code, 10000);
    assert.equal(exchanges[0].authorization ?? '', '', 'the exchange carries no key');

    const keys = await issuedKeys(service, SEED_KEY);
    assert.equal(keys.length, 1);
    [key] = keys;
    // The core's own check of the key is a real API call with it.
    const info = await app.invoke('console', 'api_request', {
      url: `${service.api}/user/userInfo`,
      method: 'GET',
      headers: {},
      body: null,
      timeoutMs: ms(10000),
    });
    assert.equal(info.status, 200);
    assert.equal(JSON.parse(info.body).code, 10000);
    const used = await service.control('GET', '/__dev/requests?path=/user/userInfo');
    assert.ok(used.length > 0 && used.every((r) => r.authorization === key), JSON.stringify(used));

    await waitFor(
      () => filesBelow(dirs.appLogs).some((f) => Buffer.from(f.text, 'latin1').toString('utf8').includes('[sso] 换 SecretKey 成功')),
      'the sign-in in the log file',
    );
  });

  // After the program has ended, so that nothing is left in a write buffer.
  const assertKeyNowhere = () => {
    const leaks = filesBelow(dirs.root).filter((f) => !f.path.includes('/keyrings/') && f.text.includes(key));
    assert.deepEqual(leaks.map((f) => f.path), [], 'the key only in the keyring');
    assert.ok(!app.output().includes(key), 'the key is not on the program output');
  };

  it('a restart opens the console first with the key from the keyring and reads its first page once', async () => {
    await app.stop();
    assertKeyNowhere();
    await service.control('DELETE', '/__dev/requests');
    app = await launch();
    await waitFor(() => visible(app, 'console'), 'the console window in front');
    assert.equal(await hidden(app, 'login'), true);
    assert.equal(await app.invoke('console', 'has_session'), true);
    // The console's first load asks for the user with the restored key.
    const fresh = await waitFor(async () => {
      const r = await service.control('GET', '/__dev/requests?path=/user/userInfo');
      return r.length > 0 && r;
    }, "the console's user request");
    assert.equal(fresh[0].authorization, key);
    // Started by the core while the page loaded, each taken by the page's own request.
    await waitFor(
      () => app.evaluate('console', () => performance.getEntriesByName('nv:console-first-page').length > 0),
      "the console's first page with its data",
      ms(30000),
    );
    const sent = {};
    for (const path of ['/user/userInfo', '/user/dashChart', '/user/dashData', '/user/tunnel/list', '/user/tunnel/nodeView'])
      sent[path] = (await service.control('GET', `/__dev/requests?path=${path}`)).map((r) => r.authorization === key);
    assert.deepEqual(sent, {
      '/user/userInfo': [true],
      '/user/dashChart': [true],
      '/user/dashData': [true],
      '/user/tunnel/list': [true],
      '/user/tunnel/nodeView': [true],
    });
  });

  it('after logout a restart opens the login window, signed out', async () => {
    assert.equal(await app.invoke('console', 'logout'), null);
    assert.equal(await app.invoke('console', 'has_session'), false);
    await app.stop();
    app = await launch();
    await waitFor(() => visible(app, 'login'), 'the login window in front');
    assert.equal(await hidden(app, 'console'), true);
    assert.equal(await app.invoke('login', 'has_session'), false);
    await app.stop();
    assertKeyNowhere();
  });
});

describe('a refused sign-in stays in the login window with its message', () => {
  let service;
  let dirs;
  let app;
  before(async () => {
    service = await startService();
    dirs = makeDirs();
    app = await startApp({ dirs, env: appEnv(service, dirs) });
  });
  after(async () => {
    await tearDown({ app, service, dirs });
  });

  const cases = [
    { scenario: { authorize_error: 'conflict' }, toast: '账号绑定冲突，请联系客服' },
    { scenario: { exchange: 'banned' }, toast: '该账号已被封禁，请联系客服' },
    { scenario: { exchange: 'rate_limited' }, toast: '操作过于频繁，请稍后再试' },
    { scenario: { exchange: 'missing_key' }, toast: '登录失败，请重试' },
  ];
  for (const c of cases) {
    it(`${JSON.stringify(c.scenario)}: "${c.toast}"`, async () => {
      await service.control('POST', '/__dev/scenario', { clear: true, auto_authorize: true, ...c.scenario });
      await waitFor(() => visible(app, 'login'), 'the login window in front');
      const login = await app.page('login');
      await login.locator('button::-p-text(授权登录)').click();
      await waitFor(
        () => app.evaluate('login', (t) => [...document.querySelectorAll('.ant-message-notice')].some((n) => n.textContent.includes(t)), c.toast),
        `the toast "${c.toast}"`,
        ms(30000),
      );
      await waitFor(() => app.evaluate('login', () => document.body.innerText.includes('欢迎回来')), 'the first panel again');
      assert.equal(await app.invoke('login', 'has_session'), false);
      assert.equal(await hidden(app, 'console'), true);
      assert.deepEqual(await issuedKeys(service, SEED_KEY), [], 'no key was issued');
    });
  }
});
