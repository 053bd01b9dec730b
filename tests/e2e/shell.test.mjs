// The desktop shell end to end: windows, bridge, asset origin, shortcuts,
// close actions, single instance and window geometry, on the real program.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, ms, startApp, waitFor } from './lib/harness.mjs';
import { trayHost } from './lib/tray.mjs';
import { pressKeys, visibleWindows } from './lib/x11.mjs';

const fakeBrowser = join(import.meta.dirname, 'lib/fake-browser.sh');

// With a tray host on the session bus, as on a desktop with a status area (bare Xvfb has none).
const startWithTray = (opts) => startApp({ ...opts, wrap: [trayHost] });

const visible = (app, label) =>
  app.evaluate(label, () => document.visibilityState === 'visible' && document.hasFocus());

describe('first start without a stored key', () => {
  let app;
  let opened;
  before(async () => {
    opened = join(mkdtempSync(join(tmpdir(), 'nv-opened-')), 'opened.txt');
    app = await startApp({ env: { BROWSER: `${fakeBrowser} ${opened} %s` } });
  });
  after(() => app?.stop());

  it('shows "login" visible and focused, keeps "console" hidden', async () => {
    await waitFor(() => visible(app, 'login'), 'login visible and focused');
    assert.equal(await app.evaluate('console', () => document.visibilityState), 'hidden');
    assert.equal(visibleWindows(app.display).length, 1);
    const size = await app.evaluate('login', () => [innerWidth, innerHeight]);
    assert.deepEqual(size, [440, 640]);
    await app.screenshot('login', 'first-start-login');
  });

  it('answers commands through the bridge and rejects unknown ones', async () => {
    assert.equal(await app.invoke('login', 'app_platform'), 'linux');
    assert.equal(await app.invoke('login', 'app_version'), '2.0.5');
    const err = await app.evaluate('login', () => window.__NORVANE__.invoke('no_such_command').then(() => null, (e) => e));
    assert.equal(typeof err, 'string');
    assert.ok(err.length > 0);
    const frozen = await app.evaluate('login', () => {
      try {
        window.__NORVANE__ = null;
      } catch {
        // strict pages throw; the property stays either way
      }
      return typeof window.__NORVANE__.invoke === 'function' && Object.isFrozen(window.__NORVANE__);
    });
    assert.ok(frozen, 'the bridge object cannot be replaced by the page');
  });

  it('routes page events to all windows or to one label', async () => {
    const got = await app.evaluate('login', async () => {
      const seen = [];
      const b = window.__NORVANE__;
      const un = await b.listen('probe', (p) => seen.push(p));
      await b.emit('probe', { n: 1 });
      await b.emitTo('login', 'probe', { n: 2 });
      await b.emitTo('console', 'probe', { n: 3 });
      // A round trip through the core orders us after the deliveries above.
      await b.invoke('app_version');
      await new Promise((r) => setTimeout(r, 50));
      un();
      await b.emit('probe', { n: 4 });
      await b.invoke('app_version');
      return seen;
    });
    assert.deepEqual(got, [{ n: 1 }, { n: 2 }]);
  });

  it('serves the page from its own origin under the CSP header', async () => {
    const r = await app.evaluate('login', async () => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
      window.__inline = false;
      const inline = document.createElement('script');
      inline.textContent = 'window.__inline = true';
      document.head.append(inline);
      const external = document.createElement('script');
      external.src = 'https://example.com/evil.js';
      document.head.append(external);
      await new Promise((r) => setTimeout(r, 200));
      return {
        origin: location.origin,
        href: location.href,
        meta: document.querySelectorAll('meta[http-equiv]').length,
        inline: window.__inline,
        violations,
      };
    });
    assert.equal(r.href, 'norvane://app/index.html');
    assert.equal(r.meta, 0, 'the policy comes from the response header, not a meta tag');
    assert.equal(r.inline, false);
    assert.ok(r.violations.filter((d) => d.startsWith('script-src')).length >= 2, JSON.stringify(r.violations));
  });

  it('serves only the embedded files', async () => {
    // fetch() is closed to custom schemes on this engine; script loads take the same road.
    const got = await app.evaluate('login', async () => {
      const load = (src) =>
        new Promise((resolve) => {
          const s = document.createElement('script');
          s.src = src;
          s.onload = () => resolve('loaded');
          s.onerror = () => resolve('failed');
          document.head.append(s);
        });
      const paths = ['theme-guard.js', 'missing.js', '/assets/..%2f..%2fshell%2fbridge.js', '/assets/..%2f..%2fqtwebchannel%2fqwebchannel.js'];
      const out = {};
      for (const p of paths) out[p] = await load(p);
      return out;
    });
    assert.deepEqual(got, {
      'theme-guard.js': 'loaded',
      'missing.js': 'failed',
      '/assets/..%2f..%2fshell%2fbridge.js': 'failed',
      '/assets/..%2f..%2fqtwebchannel%2fqwebchannel.js': 'failed',
    });
  });

  it('never leaves the app origin; outside addresses go to the system browser', async () => {
    await app.evaluate('login', () => {
      window.__marker = 'still here';
      location.href = 'https://example.com/navigated?a=1';
    });
    await app.evaluate('login', () => {
      const a = document.createElement('a');
      a.href = 'https://example.org/blank';
      a.target = '_blank';
      document.body.append(a);
      a.click();
      a.remove();
      window.open('mailto:someone@example.net');
      const local = document.createElement('a');
      local.href = 'file:///etc/passwd';
      local.target = '_blank';
      document.body.append(local);
      local.click();
      local.remove();
    });
    const lines = await waitFor(() => {
      const l = existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [];
      return l.length >= 3 && l;
    }, 'three addresses handed to the browser');
    assert.deepEqual(lines.sort(), [
      'https://example.com/navigated?a=1',
      'https://example.org/blank',
      'mailto:someone@example.net',
    ]);
    const after = await app.evaluate('login', () => [location.href, window.__marker]);
    assert.deepEqual(after, ['norvane://app/index.html', 'still here']);
    const refused = await app.evaluate('login', () =>
      window.__NORVANE__.opener.openUrl('javascript:alert(1)').then(() => 'opened', (e) => e),
    );
    assert.notEqual(refused, 'opened');
  });

  it('swallows the browser shortcuts: no reload, the page never sees them', async () => {
    await waitFor(() => visible(app, 'login'), 'login focused');
    await app.evaluate('login', () => {
      window.__reloadMarker = true;
      window.__keys = [];
      window.addEventListener('keydown', (e) => window.__keys.push(`${e.ctrlKey ? 'C-' : ''}${e.shiftKey ? 'S-' : ''}${e.key}`), true);
    });
    const blocked = ['F5', 'ctrl+r', 'ctrl+F5', 'shift+F5', 'ctrl+shift+r', 'F3', 'ctrl+f', 'ctrl+g', 'ctrl+shift+g', 'F7',
      'ctrl+shift+i', 'ctrl+j', 'shift+Tab', 'ctrl+u', 'ctrl+o', 'ctrl+p', 'ctrl+shift+p'];
    pressKeys(app.display, ...blocked, 'x');
    const keys = await waitFor(() => app.evaluate('login', () => window.__keys.includes('x') && window.__keys), 'the plain key');
    assert.deepEqual(keys.filter((k) => !/Control|Shift/.test(k)), ['x']);
    assert.equal(await app.evaluate('login', () => window.__reloadMarker), true);
  });
});

describe('closing a window', () => {
  it('with closeAction "tray" and a tray host hides it, freezes its page, and a second launch brings it back intact', async () => {
    const app = await startWithTray({ prefs: { hideOnStart: false, closeAction: 'tray' } });
    try {
      await waitFor(() => visible(app, 'login'), 'login visible');
      await app.evaluate('login', () => {
        window.__state = 'kept';
        window.__life = [];
        window.__ticks = [];
        document.addEventListener('freeze', () => window.__life.push(['freeze', Date.now()]));
        document.addEventListener('resume', () => window.__life.push(['resume', Date.now()]));
        setInterval(() => window.__ticks.push(Date.now()), 20);
        setTimeout(() => window.__NORVANE__.window.close(), 100);
      });
      await app.detach();
      await waitFor(() => visibleWindows(app.display).length === 0, 'the window hidden');
      assert.ok(app.alive());

      const second = await app.launchAgain();
      assert.equal(second.code, 0, second.output);
      await waitFor(() => visibleWindows(app.display).length === 1, 'the window shown again');
      assert.ok(app.alive());
      await app.attach();
      await waitFor(() => visible(app, 'login'), 'login visible and focused again');

      const { state, life, ticks } = await app.evaluate('login', () => ({
        state: window.__state,
        life: window.__life,
        ticks: window.__ticks,
      }));
      assert.equal(state, 'kept');
      assert.deepEqual(life.map(([e]) => e), ['freeze', 'resume']);
      const [[, frozeAt], [, resumedAt]] = life;
      assert.deepEqual(ticks.filter((t) => t > frozeAt && t < resumedAt), [], 'no timer ran while frozen');
    } finally {
      await app.stop();
    }
  });

  it('with closeAction "quit" ends the program with code 0 and remembers the geometry', async () => {
    const app = await startApp({ prefs: { hideOnStart: false, closeAction: 'quit' } });
    try {
      await waitFor(() => visible(app, 'login'), 'login visible');
      app.evaluate('login', () => window.__NORVANE__.window.close()).catch(() => {});
      const { code, signal } = await app.exit;
      assert.equal(signal, null);
      assert.equal(code, 0);
      const saved = JSON.parse(readFileSync(join(app.dirs.appConfig, '.window-state.json'), 'utf8'));
      assert.deepEqual([saved.login.width, saved.login.height], [440, 640]);
      assert.deepEqual([saved.console.width, saved.console.height], [1180, 720]);
    } finally {
      await app.stop();
    }
  });
});

describe('hideOnStart', () => {
  it('with a tray host starts in the tray with no window; a second launch shows "login" with its page intact', async () => {
    const app = await startWithTray({ prefs: { hideOnStart: true, closeAction: 'tray' } });
    try {
      await waitFor(() => app.evaluate('login', () => document.readyState === 'complete'), 'the login page loaded');
      await app.evaluate('login', () => {
        window.__state = 'kept';
      });
      assert.equal((await app.invoke('login', 'app_prefs_get')).hideOnStart, true);
      assert.deepEqual(visibleWindows(app.display), []);
      assert.equal(await app.evaluate('login', () => document.visibilityState), 'hidden');

      const second = await app.launchAgain();
      assert.equal(second.code, 0, second.output);
      await waitFor(() => visible(app, 'login'), 'login shown');
      assert.equal(await app.evaluate('login', () => window.__state), 'kept');
      assert.equal(visibleWindows(app.display).length, 1);
    } finally {
      await app.stop();
    }
  });
});

describe('--self-test', () => {
  it('prints the version and exits 0 with no display, and leaves a running instance hidden and in charge', async () => {
    const app = await startWithTray({ prefs: { hideOnStart: true, closeAction: 'tray' } });
    try {
      await waitFor(() => app.evaluate('login', () => document.readyState === 'complete'), 'the login page loaded');
      const version = await app.invoke('login', 'app_version');
      const selfTest = (env) => spawnSync(binary, ['--self-test'], { env, encoding: 'utf8', timeout: ms(20000) });
      for (const env of [app.env, { ...app.env, DISPLAY: undefined }]) {
        const run = selfTest(env);
        assert.equal(run.status, 0, run.stderr);
        assert.equal(run.stdout, `${version}\n`);
      }
      // A hand-over would have shown the window by now.
      await new Promise((r) => setTimeout(r, ms(1000)));
      assert.deepEqual(visibleWindows(app.display), []);
      // The running program still answers a real second launch.
      const second = await app.launchAgain();
      assert.equal(second.code, 0, second.output);
      await waitFor(() => visibleWindows(app.display).length === 1, 'the window shown by the second launch');
    } finally {
      await app.stop();
    }
  });
});

describe('window geometry memory', () => {
  const cases = [
    { name: 'stored size and position', file: { login: { x: 120, y: 80, width: 520, height: 700 } }, want: [120, 80, 520, 700] },
    { name: 'below the minimum size', file: { login: { x: 10, y: 20, width: 100, height: 100 } }, want: [10, 20, 440, 640] },
    { name: 'malformed file', file: '{"login": {"x": 1,', want: [null, null, 440, 640] },
    { name: 'wrong member types', file: { login: { x: '1', y: 2, width: 500, height: 700 } }, want: [null, null, 440, 640] },
    { name: 'off every screen', file: { login: { x: 9000, y: 9000, width: 500, height: 700 } }, want: [null, null, 500, 700] },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const text = typeof c.file === 'string' ? c.file : JSON.stringify(c.file);
      const app = await startApp({ files: { '.window-state.json': text } });
      try {
        await waitFor(() => visible(app, 'login'), 'login visible');
        const got = await app.evaluate('login', () => [screenX, screenY, innerWidth, innerHeight]);
        const [x, y, w, h] = c.want;
        assert.deepEqual(got.slice(2), [w, h]);
        if (x !== null) assert.deepEqual(got.slice(0, 2), [x, y]);
        else {
          // Centred on the 1920x1080 screen.
          assert.deepEqual(got.slice(0, 2), [Math.round((1920 - w) / 2), Math.round((1080 - h) / 2)]);
        }
      } finally {
        await app.stop();
      }
    });
  }
});

describe('without a display', () => {
  const cases = [
    { name: 'no DISPLAY at all', env: {} },
    { name: 'an X server that is not there', env: { DISPLAY: ':999' } },
  ];
  for (const c of cases) {
    it(`${c.name}: a clear message and a non-zero exit`, () => {
      const r = spawnSync(binary, [], {
        env: { PATH: process.env.PATH, HOME: '/nonexistent', XDG_RUNTIME_DIR: '/tmp', ...c.env },
        encoding: 'utf8',
        timeout: ms(30000),
      });
      assert.notEqual(r.status, 0);
      assert.equal(r.signal, null);
      assert.match(r.stderr, /无法打开显示器/);
    });
  }
});
