// A local TCP echo service for a tunnel to forward, and one round trip through it.
import { connect, createServer } from 'node:net';
import { ms } from './harness.mjs';

/** `connections` counts the accepted connections, for tests that check who connects. */
export function echoServer(port) {
  const server = createServer((s) => {
    server.connections += 1;
    s.on('error', () => {});
    s.pipe(s);
  });
  server.connections = 0;
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

/** Sends `text` to 127.0.0.1:port and resolves with what comes back before the peer ends. */
export function roundTrip(port, text) {
  return new Promise((resolve, reject) => {
    const s = connect(port, '127.0.0.1');
    let got = '';
    const timer = setTimeout(() => {
      s.destroy();
      reject(new Error(`no echo through port ${port}: got ${JSON.stringify(got)}`));
    }, ms(10000));
    s.setEncoding('utf8');
    s.on('data', (c) => {
      got += c;
      if (got.length >= text.length) {
        clearTimeout(timer);
        s.end();
        resolve(got);
      }
    });
    s.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    s.on('connect', () => s.write(text));
  });
}

/** Whether one short round trip through 127.0.0.1:port works now (for polling: a closed or silent port is false within a second). */
export function echoesThrough(port) {
  return new Promise((resolve) => {
    const s = connect(port, '127.0.0.1');
    let got = '';
    const done = (ok) => {
      s.destroy();
      resolve(ok);
    };
    s.setEncoding('utf8');
    s.setTimeout(1000, () => done(false));
    s.on('error', () => done(false));
    s.on('connect', () => s.write('ping'));
    s.on('data', (c) => {
      got += c;
      if (got === 'ping') done(true);
    });
    s.on('close', () => done(got === 'ping'));
  });
}
