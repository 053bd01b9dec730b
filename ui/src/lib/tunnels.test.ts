import { afterEach, describe, expect, it, vi } from 'vitest';
import { createLiveTunnelStatus, type LiveStatusDeps, type StatusEvent } from './tunnels';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function harness() {
  const all = deferred<Record<string, string>>();
  const faults = deferred<string[]>();
  let onStatus: (e: StatusEvent) => void = () => {};
  const session = new Map<string, () => void>();
  const ended: string[] = [];
  const deps: LiveStatusDeps = {
    statusAll: () => all.promise,
    faultsAll: () => faults.promise,
    onStatus: async (cb) => {
      onStatus = cb;
      return () => ended.push('status');
    },
    listen: async (ev, cb) => {
      session.set(ev, cb);
      return () => ended.push(ev);
    },
    shell: true,
  };
  const store = createLiveTunnelStatus(deps);
  const tick = () => new Promise((r) => setTimeout(r, 0));
  return { store, all, faults, status: (e: StatusEvent) => onStatus(e), session, ended, tick };
}

describe('liveTunnelStatus', () => {
  it('events win over late one-shot answers', async () => {
    const h = harness();
    await h.tick();
    h.status({ tunnelId: 'a', status: 'running' });
    h.status({ tunnelId: 'b', status: 'stopped' });
    expect(h.store.get().seeded).toBe(false);
    h.all.resolve({ a: 'starting', c: 'errored' });
    h.faults.resolve(['b', 'c']);
    await h.tick();
    expect(h.store.get()).toEqual({
      map: { a: 'running', b: 'stopped', c: 'errored' },
      seeded: true,
      launchFaults: { c: true },
    });
  });

  it('a launch fault comes from an errored status with cause launch', async () => {
    const h = harness();
    await h.tick();
    h.status({ tunnelId: 'a', status: 'errored', cause: 'launch' });
    expect(h.store.get().launchFaults).toEqual({ a: true });
    h.status({ tunnelId: 'a', status: 'starting', cause: null });
    expect(h.store.get().launchFaults).toEqual({});
  });

  it('a failed full read leaves it unseeded', async () => {
    const h = harness();
    h.all.reject('boom');
    await h.tick();
    expect(h.store.get().seeded).toBe(false);
  });

  it.each(['session-expired', 'session-logout', 'session-restored'])('%s empties the map and the faults', async (ev) => {
    const h = harness();
    h.all.resolve({ a: 'running' });
    h.faults.resolve(['b']);
    await h.tick();
    h.session.get(ev)!();
    expect(h.store.get()).toMatchObject({ map: {}, launchFaults: {} });
    h.status({ tunnelId: 'a', status: 'starting' });
    expect(h.store.get().map).toEqual({ a: 'starting' });
  });

  it.each(['session-expired', 'session-logout', 'session-restored'])('answers asked before %s are dropped', async (ev) => {
    const h = harness();
    await h.tick();
    h.session.get(ev)!();
    h.status({ tunnelId: 'b', status: 'starting' });
    h.all.resolve({ a: 'running' });
    h.faults.resolve(['c']);
    await h.tick();
    expect(h.store.get()).toEqual({ map: { b: 'starting' }, seeded: false, launchFaults: {} });
  });

  it('dispose ends every subscription and drops later answers', async () => {
    const h = harness();
    await h.tick();
    h.store.dispose();
    expect(h.ended.sort()).toEqual(['session-expired', 'session-logout', 'session-restored', 'status']);
    h.all.resolve({ a: 'running' });
    await h.tick();
    expect(h.store.get().map).toEqual({});
  });
});

describe('startTunnel', () => {
  afterEach(removeFakeBridge);

  it('turns the session marker into expiry handling and a readable error', async () => {
    const fake = installFakeBridge({ frpc_sync: () => Promise.reject('拉取配置失败：__SESSION_EXPIRED__') });
    vi.resetModules();
    const t = await import('./tunnels');
    await expect(t.startTunnel('7')).rejects.toThrow('登录已失效，请重新登录');
    expect(fake.calls[0]).toEqual({ cmd: 'frpc_sync', args: { tunnelId: '7', baseUrl: 'https://api.norvane.localhost:18443' } });
    expect(fake.count('logout')).toBe(1);
    expect(fake.emitted).toEqual([{ to: '*', event: 'session-expired' }]);
  });

  it('passes other failures through unchanged', async () => {
    installFakeBridge({ frpc_sync: () => Promise.reject('配置同步失败：超时') });
    vi.resetModules();
    const t = await import('./tunnels');
    await expect(t.startTunnel('7')).rejects.toBe('配置同步失败：超时');
  });

  it('autostart starts each listed tunnel once per page load, ignoring failures', async () => {
    const fake = installFakeBridge({
      frpc_autostart_list: () => ['a', 'b'],
      frpc_sync: (args) => (args.tunnelId === 'a' ? Promise.reject('x') : null),
    });
    vi.resetModules();
    const t = await import('./tunnels');
    t.runConsoleAutostart();
    t.runConsoleAutostart();
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.calls.filter((c) => c.cmd === 'frpc_sync').map((c) => c.args.tunnelId)).toEqual(['a', 'b']);
  });

  it('outside the shell wrappers answer their defaults without calling anything', async () => {
    vi.resetModules();
    const t = await import('./tunnels');
    await expect(t.startTunnel('1')).resolves.toBeUndefined();
    expect(await Promise.all([t.agentStatus('1'), t.agentStatusAll(), t.agentPresent(), t.logTail('1'), t.nodePing('h')])).toEqual([
      'stopped',
      {},
      true,
      [],
      null,
    ]);
  });
});
