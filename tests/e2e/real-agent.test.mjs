// frp's real client under the program, against frp's real server as the
// stand-in's node: a tunnel of every port type started from its detail page and
// carrying traffic, a taken remote port, the node gone and back, a refused
// credential, stop, and a kill -9 of the program with agents running.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { createSocket } from 'node:dgram';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer as createHttpServer, request as httpRequest } from 'node:http';
import { connect, createServer } from 'node:net';
import { join } from 'node:path';
import { connect as tlsConnect } from 'node:tls';
import { after, before, describe, it } from 'node:test';
import { startSignedIn, tearDown } from './lib/account.mjs';
import { ms, sleep, startApp, waitFor } from './lib/harness.mjs';
import { pressKeys, typeText } from './lib/x11.mjs';
import { programWithRealAgent, processesWith, realFrp, realFrpMissing } from './lib/real-agent.mjs';
import { API_URL, SEED_KEY, startService } from './lib/service.mjs';

if (!realFrp) console.log(`real agent suite skipped: ${realFrpMissing}`);

const listening = (server, ...args) =>
  new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(...args, () => resolve(server.address().port));
  });

/** Sends `bytes` through 127.0.0.1:port and resolves with as many bytes back. */
function tcpEcho(port, bytes) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let got = 0;
    const s = connect(port, '127.0.0.1', () => s.write(bytes));
    const timer = setTimeout(() => s.destroy(new Error(`echo through ${port}: ${got} of ${bytes.length} bytes`)), ms(20000));
    s.on('data', (c) => {
      chunks.push(c);
      got += c.length;
      if (got >= bytes.length) {
        clearTimeout(timer);
        s.end();
        resolve(Buffer.concat(chunks));
      }
    });
    s.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
  });
}

/** One datagram to 127.0.0.1:port; resolves with the first answer, retrying while frps sets the route up. */
async function udpEcho(port, text) {
  const sock = createSocket('udp4');
  try {
    return await waitFor(
      () =>
        new Promise((resolve) => {
          const timer = setTimeout(() => resolve(null), 1000);
          sock.once('message', (m) => {
            clearTimeout(timer);
            resolve(m.toString());
          });
          sock.send(text, port, '127.0.0.1');
        }),
      `a UDP echo through ${port}`,
      ms(20000),
    );
  } finally {
    sock.close();
  }
}

function httpGet(port, host, auth) {
  const headers = { Host: host };
  if (auth) headers.Authorization = `Basic ${Buffer.from(auth).toString('base64')}`;
  return new Promise((resolve, reject) => {
    httpRequest({ host: '127.0.0.1', port, path: '/', headers, agent: false }, (res) => {
      let body = '';
      res.on('data', (c) => (body += c));
      res.on('end', () => resolve({ status: res.statusCode, body }));
    })
      .on('error', reject)
      .end();
  });
}

function httpsGet(port, host) {
  return new Promise((resolve, reject) => {
    const s = tlsConnect({ host: '127.0.0.1', port, servername: host, rejectUnauthorized: false }, () =>
      s.write(`GET / HTTP/1.0\r\nHost: ${host}\r\n\r\n`),
    );
    let got = '';
    s.on('data', (c) => (got += c));
    s.on('end', () => resolve(got));
    s.on('error', reject);
  });
}

const refused = (port) =>
  new Promise((resolve) => {
    const s = connect(port, '127.0.0.1');
    s.on('connect', () => {
      s.destroy();
      resolve(false);
    });
    s.on('error', (e) => resolve(e.code === 'ECONNREFUSED'));
  });

describe('the real agent under the program, against a real frps', { skip: !realFrp }, () => {
  let service;
  let program;
  let app;
  let dirs;
  let page;
  const locals = [];
  let tcpPort;
  let udpPort;
  let webPort;
  let vhost;
  let web; // the tunnel of every port type
  let pair; // two TCP ports, the second's remote port held by someone else on the node
  let holder;
  let crt;
  let key;

  const inPage = (fn, ...args) => app.evaluate('console', fn, ...args);
  const text = (sel) => inPage((s) => document.querySelector(s)?.innerText ?? '', sel);
  const logRows = () => inPage(() => [...document.querySelectorAll('.nv-log-row')].map((r) => r.innerText.replace(/\s+/g, ' ').trim()));
  const status = (id) => app.invoke('console', 'frpc_status', { tunnelId: String(id) });
  // The program names a tunnel's files by a hash of its id.
  const stem = (id) => createHash('sha256').update(String(id)).digest('hex').slice(0, 16);
  const configFile = (id) => join(dirs.appConfig, 'frpc', `${stem(id)}.toml`);
  const agentsOf = (id) => processesWith(configFile(id)).filter((p) => p.cmd.includes(' -c '));
  const runLog = (id) => {
    const dir = join(dirs.appLogs, 'tunnels');
    return readdirSync(dir)
      .filter((f) => f.startsWith(stem(id)))
      .map((f) => readFileSync(join(dir, f), 'latin1'))
      .join('');
  };
  const serviceTunnel = async (id) => (await service.control('GET', '/__dev/state')).tunnels.find((t) => t.tunnel_id === id);
  // Through the list, so the page loads the tunnel afresh.
  const openDetail = async (id) => {
    await inPage(() => (location.hash = '#/tunnels'));
    await inPage((tid) => (location.hash = `#/tunnels/${tid}`), id);
    await waitFor(async () => /隧道启动|隧道停止|停止重连/.test(await text('.nv-page-header')), 'the detail page of the tunnel');
  };

  async function create(name, ports) {
    const r = await service.call('POST', '/user/tunnel/add', {
      body: { tunnel_name: name, node_id: 101, port_relation: ports },
      headers: { Authorization: SEED_KEY },
    });
    assert.equal(r.body.code, 10000, JSON.stringify(r.body));
    return r.body.data.tunnel_id;
  }

  before(async () => {
    service = await startService({ frps: true });
    vhost = (await service.control('GET', '/__dev/state')).node.frps;
    const echo = createServer((s) => s.pipe(s));
    tcpPort = await listening(echo, 0, '127.0.0.1');
    const udp = createSocket('udp4');
    udp.on('message', (m, from) => udp.send(m, from.port, from.address));
    udpPort = await new Promise((r) => udp.bind(0, '127.0.0.1', () => r(udp.address().port)));
    const httpServer = createHttpServer((req, res) => res.end(`hello ${req.headers.host}`));
    webPort = await listening(httpServer, 0, '127.0.0.1');
    holder = createServer();
    locals.push(echo, udp, httpServer, holder);
    // Connections the agents left behind must not keep this file's process alive.
    for (const l of locals) l.unref();
    await listening(holder, 27041, '127.0.0.1');

    program = programWithRealAgent();
    ({ dirs, app, page } = await startSignedIn(service, { binary: program.binary }));
    crt = join(dirs.root, 'site.crt');
    key = join(dirs.root, 'site.key');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=sec.edge.norvane.localhost', '-keyout', key, '-out', crt], {
      stdio: 'ignore',
    });
    pair = await create('端口被占', [
      { protocol: 'tcp', local_port: tcpPort, remote_port: 27040 },
      { protocol: 'tcp', local_port: tcpPort, remote_port: 27041 },
    ]);
  });
  after(async () => {
    for (const l of locals) l.close();
    await tearDown({ app, service, dirs });
    program?.remove();
  });

  it('creates a tunnel of TCP (no remote port), UDP, HTTP with basic auth and HTTPS with certificate files picked in the file dialog', async () => {
    await inPage(() => (location.hash = '#/tunnels'));
    await page.locator('button::-p-text(新建隧道)').click();
    await page.waitForSelector('#nv-create-name', { visible: true });
    await page.type('#nv-create-name', '四种端口');
    await page.evaluate(() => [...document.querySelectorAll('.nv-node-row')].find((b) => b.innerText.includes('上海电信 1 号')).click());
    const card = '.nv-create-dialog .nv-port-card.is-open';
    const field = (f) => `${card} [id$="-${f}"]`;
    const protocol = (label, nth = 0) =>
      page.evaluate(
        (sel, l, n) => [...document.querySelectorAll(sel)][n].querySelectorAll('.ant-segmented-item').forEach((i) => i.innerText.trim() === l && i.click()),
        `${card} .ant-segmented`,
        label,
        nth,
      );
    const domain = async (name) => {
      await waitFor(() => page.$eval(`${card} .ant-select`, (el) => !el.classList.contains('ant-select-disabled')), 'the domains loaded');
      await page.click(`${card} .ant-select-selector`);
      await page.keyboard.type(name);
      await page.keyboard.press('Enter');
      // Shown with the domain's note, e.g. "tun.norvane.localhost（系统域名）".
      await waitFor(async () => (await page.$eval(`${card} .ant-select-selection-item`, (el) => el.innerText).catch(() => '')).startsWith(name), `${name} chosen`);
    };
    const addEntry = async () => {
      const n = await page.$$eval('.nv-create-dialog .nv-port-card', (c) => c.length);
      await page.click('.nv-create-dialog .nv-port-add');
      await waitFor(async () => (await page.$$eval('.nv-create-dialog .nv-port-card', (c) => c.length)) === n + 1, 'a new entry');
    };
    // The shell's own file dialog: the path typed into its name field, as a user may.
    const browse = async (placeholder, path) => {
      await page.click(`${card} button[aria-label="浏览 ${placeholder}"]`);
      await sleep(ms(1500));
      typeText(app.display, path);
      pressKeys(app.display, 'Return');
      await waitFor(async () => (await page.$eval(`${card} input[placeholder="${placeholder}"]`, (i) => i.value)) === path, `${path} picked`);
    };

    await page.type(field('local_port'), String(tcpPort));
    await addEntry();
    await protocol('UDP');
    await page.type(field('local_port'), String(udpPort));
    await addEntry();
    await protocol('HTTP');
    await page.type(field('sub_domain'), 'web');
    await domain('tun.norvane.localhost');
    await page.type(field('local_port'), String(webPort));
    await page.type(field('http_user'), 'admin');
    await page.type(field('http_pass'), 's3cret');
    await addEntry();
    await protocol('HTTPS');
    await page.type(field('sub_domain'), 'sec');
    await domain('edge.norvane.localhost');
    await page.type(field('local_port'), String(webPort));
    await protocol('HTTP', 1);
    await browse('证书文件路径', crt);
    await browse('密钥文件路径', key);
    await page.locator('.nv-create-dialog button[type="submit"]').click();
    web = await waitFor(async () => (await service.control('GET', '/__dev/state')).tunnels.find((t) => t.name === '四种端口')?.tunnel_id, 'the tunnel created');
    const ports = (await serviceTunnel(web)).proxy_info;
    assert.deepEqual(
      ports.map((p) => [p.protocol, p.local_port, p.domain, p.http_user, p.crt_path, p.key_path]),
      [
        ['tcp', tcpPort, '', '', '', ''],
        ['udp', udpPort, '', '', '', ''],
        ['http', webPort, 'web.tun.norvane.localhost', 'admin', '', ''],
        ['https', webPort, 'sec.edge.norvane.localhost', '', crt, key],
      ],
    );
    assert.ok(ports[0].remote_port >= 27000 && ports[0].remote_port <= 27149, 'a remote port the service gave');
  });

  it('starts from its detail page: connected, every port online, and no colour codes in the run log or the panel', async () => {
    await openDetail(web);
    await page.locator('button::-p-text(隧道启动)').click();
    await waitFor(async () => /已连接 · 4 条映射（4 在线）/.test(await text('.nv-page-header')), 'the header connected, 4 ports online', ms(30000));
    assert.equal(agentsOf(web).length, 1, 'one real frpc runs');
    assert.match(execFileSync(realFrp.frpc, ['verify', '-c', configFile(web)], { encoding: 'utf8' }), /syntax is ok/);
    assert.match(agentsOf(web)[0].cmd, new RegExp(`^${program.dir}/frpc -c `));
    const rows = await waitFor(async () => {
      const r = await logRows();
      return r.some((x) => x.includes('start proxy success')) && r;
    }, 'the agent lines in the panel');
    for (const r of rows) assert.doesNotMatch(r, /\u001b|\[\d;\d+m/, r);
    assert.ok(!runLog(web).includes('\u001b'), 'no escape byte in the run log file');
    assert.equal((await serviceTunnel(web)).status, 1, 'the service sees the tunnel online');
  });

  it('carries 1 MB of TCP, a UDP datagram, HTTP with basic auth and HTTPS through the node', async () => {
    const ports = (await serviceTunnel(web)).proxy_info;
    const remote = (proto) => ports.find((p) => p.protocol === proto).remote_port;
    const mb = randomBytes(1 << 20);
    assert.ok((await tcpEcho(remote('tcp'), mb)).equals(mb), 'the megabyte came back identical');
    assert.equal(await udpEcho(remote('udp'), 'ping over udp'), 'ping over udp');
    assert.equal((await httpGet(vhost.vhost_http_port, 'web.tun.norvane.localhost')).status, 401);
    assert.deepEqual(await httpGet(vhost.vhost_http_port, 'web.tun.norvane.localhost', 'admin:s3cret'), {
      status: 200,
      body: 'hello web.tun.norvane.localhost',
    });
    assert.match(await httpsGet(vhost.vhost_https_port, 'sec.edge.norvane.localhost'), /^HTTP\/1\.[01] 200[\s\S]*hello sec\.edge\.norvane\.localhost$/);
  });

  it('a remote port already taken on the node: that port fails with the agent reason, the other is online', async () => {
    await openDetail(pair);
    await page.locator('button::-p-text(隧道启动)').click();
    await waitFor(async () => /已连接 · 2 条映射（1 在线）/.test(await text('.nv-page-header')), 'connected with one port online', ms(30000));
    const names = (await serviceTunnel(pair)).proxy_info.map((p) => p.proxy_name);
    assert.deepEqual(await app.invoke('console', 'frpc_proxies', { tunnelId: String(pair) }), { [names[0]]: true, [names[1]]: false });
    await waitFor(async () => (await logRows()).some((r) => r.includes(`[${names[1]}] start error: port unavailable`)), 'the reason in the panel');
    assert.deepEqual(
      await inPage(() => [...document.querySelectorAll('.nv-td-port-state')].map((c) => c.innerText)),
      ['在线', '离线'],
    );
  });

  it('the node gone: the header leaves connected within 10 s; back: connected again by the agent itself, and the echo works', async () => {
    await openDetail(web);
    const pid = agentsOf(web)[0].pid;
    await service.control('POST', '/__dev/node', { node_id: 101, down: true });
    const gone = Date.now();
    await waitFor(async () => !/已连接/.test(await text('.nv-page-header')), 'the header no longer connected', ms(10000));
    assert.ok(Date.now() - gone < ms(10000));
    assert.equal(await status(web), 'errored');
    await service.control('POST', '/__dev/node', { node_id: 101, down: false });
    await waitFor(async () => /已连接 · 4 条映射（4 在线）/.test(await text('.nv-page-header')), 'connected again', ms(60000));
    assert.deepEqual(agentsOf(web).map((p) => p.pid), [pid], 'the same agent, never relaunched by the program');
    const tcp = (await serviceTunnel(web)).proxy_info.find((p) => p.protocol === 'tcp').remote_port;
    const hello = Buffer.from('hello again');
    assert.ok((await tcpEcho(tcp, hello)).equals(hello));
  });

  it('a refused credential: errored, the agent last line shown, and no relaunch', async () => {
    await app.invoke('console', 'frpc_stop', { tunnelId: String(pair) });
    await waitFor(async () => (await serviceTunnel(pair)).status === 0, 'the service sees the tunnel offline');
    await service.control('POST', '/__dev/scenario', { refuse_login: { tunnel_id: pair } });
    await openDetail(pair);
    await page.locator('button::-p-text(隧道启动)').click();
    await waitFor(async () => (await status(pair)) === 'errored' && agentsOf(pair).length === 0, 'errored, the agent gone', ms(20000));
    // The status can turn before the page has drawn the agent's last lines: wait for them, not for any row.
    const last = await waitFor(async () => {
      const row = (await logRows()).at(-1);
      return row && /ERR login to the server failed/.test(row) ? row : null;
    }, 'the refusal as the panel last row');
    assert.match(last, /ERR login to the server failed: token in login doesn't match token from configuration/);
    await sleep(ms(4000));
    assert.equal(agentsOf(pair).length, 0, 'not launched again');
    assert.equal(await status(pair), 'errored');
    assert.equal((await logRows()).at(-1), last, 'the refusal stays the last word');
    await service.control('POST', '/__dev/scenario', { refuse_login: null });
  });

  it('stop ends the real frpc and closes its port on the node', async () => {
    const tcp = (await serviceTunnel(web)).proxy_info.find((p) => p.protocol === 'tcp').remote_port;
    await app.invoke('console', 'frpc_stop', { tunnelId: String(web) });
    await waitFor(() => agentsOf(web).length === 0, 'the agent gone');
    await waitFor(() => refused(tcp), 'the remote port closed on the node');
  });

  it('kill -9 of the program with real agents running: the next start ends them and nothing else', async () => {
    await app.invoke('console', 'frpc_sync', { tunnelId: String(web), baseUrl: API_URL });
    await waitFor(async () => (await status(web)) === 'running', 'running again', ms(30000));
    const left = agentsOf(web).map((p) => p.pid);
    assert.equal(left.length, 1);
    // A real frpc that is not the program's: same program file, a configuration elsewhere.
    const otherConfig = join(dirs.root, 'other.toml');
    writeFileSync(otherConfig, readFileSync(configFile(web), 'utf8').replace(/\[\[proxies\]\][\s\S]*/, ''));
    const other = spawn(join(program.dir, 'frpc'), ['-c', otherConfig], { stdio: 'ignore', detached: true });
    try {
      const self = processesWith(program.binary).find((p) => p.cmd.startsWith(program.binary));
      process.kill(self.pid, 'SIGKILL');
      await app.exit;
      await app.stop({ keepDirs: true });
      assert.ok(left.every((pid) => processesWith(configFile(web)).some((p) => p.pid === pid)), 'the agent outlived the program');

      app = await startApp({ dirs, binary: program.binary, env: service.env });
      await waitFor(() => agentsOf(web).length === 0, 'the leftover agent ended by the next start');
      assert.equal(other.exitCode, null, 'the other frpc still runs');
      assert.ok(processesWith(otherConfig).length > 0);
    } finally {
      other.kill('SIGKILL');
    }
  });
});
