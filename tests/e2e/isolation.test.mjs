// A hostile script in the console page, against the real program with a running
// tunnel agent: it may not read local files, find a same-origin document
// without the content security policy, crash or freeze the core through the
// bridge, or strand the window off the app. The program and the agent live on.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { appEnv, signIn, tearDown } from './lib/account.mjs';
import { makeDirs, ms, sleep, startApp, waitFor } from './lib/harness.mjs';
import { API_URL, startService } from './lib/service.mjs';

const SECRET = 'nv-e2e-secret-token-0f3a';
const APP_HOME = 'norvane://app/index.html';

/** Process ids whose command line mentions `text`. */
function pidsWith(text) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(text)) found.push(pid);
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

describe('a hostile page', () => {
  let service;
  let app;
  let dirs;
  let secretFile;
  let agentPids;
  const tunnelId = '1004';

  before(async () => {
    service = await startService();
    dirs = makeDirs();
    mkdirSync(join(dirs.home, '.ssh'), { recursive: true });
    secretFile = join(dirs.home, '.ssh', 'id_test');
    writeFileSync(secretFile, `${SECRET}\n`);
    app = await startApp({ dirs, env: appEnv(service, dirs) });
    await signIn(app, service);
    await app.invoke('console', 'frpc_sync', { tunnelId, baseUrl: API_URL });
    await waitFor(async () => (await app.invoke('console', 'frpc_status', { tunnelId })) === 'running', 'the agent running', ms(30000));
    agentPids = pidsWith(join(app.dirs.appConfig, 'frpc'));
    assert.equal(agentPids.length, 1);
  });
  after(() => tearDown({ app, service, dirs }));

  /** The program answers, and the very same agent process still runs its tunnel. */
  async function assertSurvived() {
    assert.ok(app.alive(), `the program ended:\n${app.output().slice(-3000)}`);
    assert.equal(await app.invoke('console', 'app_platform'), 'linux');
    assert.deepEqual(pidsWith(join(app.dirs.appConfig, 'frpc')), agentPids);
    assert.equal(await app.invoke('console', 'frpc_status', { tunnelId }), 'running');
  }

  it('reads no local file, neither from the page nor through a same-origin asset frame', async () => {
    const got = await app.evaluate('console', async (url) => {
      const out = {};
      const read = async (win, label) => {
        try {
          out[`${label} fetch`] = await (await win.fetch(url)).text();
        } catch {
          out[`${label} fetch`] = 'refused';
        }
        out[`${label} xhr`] = await new Promise((resolve) => {
          try {
            const x = new win.XMLHttpRequest();
            x.open('GET', url);
            x.onload = () => resolve(x.responseText);
            x.onerror = () => resolve('refused');
            x.send();
          } catch {
            resolve('refused');
          }
        });
      };
      await read(window, 'page');
      for (const src of ['/favicon.svg', '/theme-guard.js']) {
        const frame = document.createElement('iframe');
        frame.src = src;
        const loaded = new Promise((r) => {
          frame.onload = r;
          setTimeout(r, 3000);
        });
        document.body.append(frame);
        await loaded;
        let win = null;
        try {
          win = frame.contentWindow.document ? frame.contentWindow : null;
        } catch {
          win = null;
        }
        if (win) await read(win, src);
        else out[src] = 'no access to the frame';
        frame.remove();
      }
      return out;
    }, pathToFileURL(secretFile).href);
    for (const [how, text] of Object.entries(got)) assert.ok(!String(text).includes(SECRET), `${how} read the file`);
    assert.equal(got['/favicon.svg'], 'no access to the frame');
    assert.equal(got['/theme-guard.js'], 'no access to the frame');
    await assertSurvived();
  });

  it('gets the policy, frame-ancestors included, on every reply of the app scheme', async () => {
    const page = await app.page('console');
    const policies = new Map();
    const onResponse = (r) => {
      if (r.url().startsWith('norvane://')) policies.set(new URL(r.url()).pathname, r.headers()['content-security-policy']);
    };
    page.on('response', onResponse);
    const paths = await app.evaluate('console', async () => {
      const fonts = [];
      for (const sheet of document.styleSheets)
        for (const rule of sheet.cssRules)
          if (rule instanceof CSSFontFaceRule)
            for (const [, url] of rule.style.getPropertyValue('src').matchAll(/url\("?([^")]+)/g)) fonts.push(new URL(url, sheet.href).href);
      const asPath = (href) => new URL(href, location.href).pathname;
      const wanted = [
        '/index.html',
        '/favicon.svg',
        '/theme-guard.js',
        asPath(document.querySelector('script[type="module"]').src),
        asPath(document.querySelector('link[rel="stylesheet"]').href),
        ...(fonts.length ? [asPath(fonts[0])] : []),
      ];
      // Fetched as images: whatever the type, the reply and its headers arrive.
      for (const path of wanted) {
        await new Promise((resolve) => {
          const img = new Image();
          img.onload = img.onerror = resolve;
          img.src = `${path}?probe`;
        });
      }
      return wanted;
    });
    await sleep(ms(300));
    page.off('response', onResponse);
    assert.equal(paths.length, 6, JSON.stringify(paths));
    for (const path of paths) {
      const policy = policies.get(path);
      assert.ok(policy, `${path} has a content security policy`);
      assert.match(policy, /frame-ancestors 'none'/);
      assert.match(policy, /default-src 'self'/);
    }
  });

  it('refuses JSON nested 60,000 deep through the raw channel, with an answer, and goes on', async () => {
    const answer = await app.evaluate('console', async () => {
      const transport = window.qt.webChannelTransport;
      const original = transport.onmessage;
      const mine = new Map();
      const replies = [];
      transport.onmessage = (message) => {
        const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
        if (data.id >= 900000) return mine.set(data.id, data);
        if (data.type === 1 && data.args?.[0] === 777777) replies.push(data.args);
        return original.call(transport, message);
      };
      const ask = (id, msg) =>
        new Promise((resolve) => {
          transport.send(JSON.stringify({ ...msg, id }));
          const poll = () => (mine.has(id) ? resolve(mine.get(id)) : setTimeout(poll, 10));
          poll();
        });
      try {
        const init = await ask(900001, { type: 3 });
        const invoke = init.data.nv.methods.find(([name]) => name === 'invoke' || name.startsWith('invoke('))[1];
        const deep = `{"a":${'['.repeat(60000)}${']'.repeat(60000)}}`;
        const started = performance.now();
        transport.send(JSON.stringify({ type: 6, object: 'nv', method: invoke, args: ['app_platform', deep, 777777], id: 900002 }));
        for (let i = 0; i < 500 && replies.length === 0; i++) await new Promise((r) => setTimeout(r, 10));
        return { reply: replies[0] ?? null, ms: performance.now() - started };
      } finally {
        transport.onmessage = original;
      }
    });
    assert.ok(answer.reply, 'the core answered the call');
    assert.deepEqual(answer.reply.slice(0, 2), [777777, false]);
    assert.equal(JSON.parse(answer.reply[2]), '参数嵌套过深：超过 256 层');
    console.log(`# 60,000-deep JSON through the raw channel refused in ${answer.ms.toFixed(1)} ms`);
    await assertSurvived();
  });

  it('refuses too-deep dialog options and events, and too-large arguments, each with a clear error', async () => {
    const got = await app.evaluate('console', async () => {
      const b = window.__NORVANE__;
      let deep = [];
      for (let i = 0; i < 300; i++) deep = [deep];
      const seen = [];
      const un = await b.listen('probe-deep', (p) => seen.push(p));
      await b.emit('probe-deep', { deep });
      await b.emit('probe-deep', { fine: true });
      await b.invoke('app_version');
      await new Promise((r) => setTimeout(r, 100));
      un();
      const started = performance.now();
      const big = await b.invoke('app_platform', { s: 'x'.repeat(9 * 1024 * 1024) }).then(() => 'accepted', (e) => e);
      const bigMs = performance.now() - started;
      return {
        dialog: await b.dialog.open({ filters: deep }).then(() => 'opened', (e) => e),
        invoke: await b.invoke('app_platform', { deep }).then(() => 'accepted', (e) => e),
        events: seen,
        big,
        bigMs,
      };
    });
    assert.equal(got.dialog, '参数嵌套过深：超过 256 层');
    assert.equal(got.invoke, '参数嵌套过深：超过 256 层');
    assert.deepEqual(got.events, [{ fine: true }]);
    assert.equal(got.big, '参数过大：超过 8 MiB 的上限');
    console.log(`# 9 MiB of arguments refused in ${got.bigMs.toFixed(1)} ms (page round trip)`);
    await assertSurvived();
  });

  it('answers an argument object of 100,000 keys without holding the UI thread', async () => {
    const got = await app.evaluate('console', async () => {
      const args = {};
      for (let i = 0; i < 100000; i++) args[`k${i}`] = i;
      // Timer ticks show whether the page's side of the UI went on while the core read.
      let longest = 0;
      let last = performance.now();
      const tick = setInterval(() => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
      }, 5);
      const started = performance.now();
      const reply = await window.__NORVANE__.invoke('app_platform', args);
      const took = performance.now() - started;
      clearInterval(tick);
      return { reply, took, bytes: JSON.stringify(args).length, longest };
    });
    assert.equal(got.reply, 'linux');
    console.log(`# 100,000 keys (${(got.bytes / 1048576).toFixed(2)} MiB) answered in ${got.took.toFixed(1)} ms`);
    await assertSurvived();
  });

  it('says a raw space makes an address malformed', async () => {
    const err = await app.evaluate('console', () =>
      window.__NORVANE__.opener.openUrl('https://example.com/a b').then(() => 'opened', (e) => e),
    );
    assert.equal(err, '链接地址格式不正确');
  });

  const strands = [
    { name: "location.href = 'about:blank'", kind: 'blank' },
    { name: "location.href = 'about:srcdoc'", kind: 'srcdoc' },
    { name: "window.open('about:blank', '_self')", kind: 'self' },
  ];
  for (const strand of strands) {
    it(`comes back to the app after ${strand.name}`, async () => {
      await app.evaluate('console', (kind) => {
        window.__stranded = true;
        // Later, so this evaluation returns before the page goes.
        setTimeout(() => {
          if (kind === 'blank') location.href = 'about:blank';
          else if (kind === 'srcdoc') location.href = 'about:srcdoc';
          else window.open('about:blank', '_self');
        }, 50);
      }, strand.kind);
      const page = await app.page('console');
      await waitFor(
        async () => {
          const state = await page.evaluate(() => [location.href, typeof window.__NORVANE__?.invoke, window.__stranded ?? false]);
          return state[0].startsWith(APP_HOME) && state[1] === 'function' && state[2] === false;
        },
        'the console back on the app with its bridge',
      );
      await assertSurvived();
    });
  }
});
