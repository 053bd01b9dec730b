import { describe, expect, it } from 'vitest';
import {
  LOCAL_CHECK_PERIOD_MS,
  portLocalView,
  scheduleLocalChecks,
  tunnelLocalMark,
  unansweredCount,
  type LocalServicePort,
} from './localService';

const reports: LocalServicePort[] = [
  { proxy: 'tcp_1', type: 'tcp', address: '127.0.0.1:8080', state: 'up' },
  { proxy: 'http_2', type: 'http', address: '192.168.1.5:5000', state: 'down' },
  { proxy: 'udp_3', type: 'udp', address: '127.0.0.1:3389', state: 'unprobed' },
  { proxy: 'tcp_4', type: 'tcp', address: '[::1]:22', state: 'down' },
];

describe('a port’s local service', () => {
  it.each([
    ['not running: nothing shown', { proto: 'TCP', proxyName: 'tcp_1', local: '127.0.0.1:8080' }, undefined, 'unknown', '', ''],
    ['answers', { proto: 'TCP', proxyName: 'tcp_1', local: '127.0.0.1:8080' }, reports, 'up', '本地服务正常', ''],
    [
      'does not answer: the probed address in the hint',
      { proto: 'HTTP', proxyName: 'http_2', local: '192.168.1.5:5000' },
      reports,
      'down',
      '本地服务未响应',
      '请确认 192.168.1.5:5000 上的服务已启动',
    ],
    ['UDP is never probed', { proto: 'UDP', proxyName: 'udp_3', local: '127.0.0.1:3389' }, reports, 'unprobed', '—', ''],
    ['UDP before any report', { proto: 'UDP', proxyName: 'udp_9', local: '127.0.0.1:1' }, [], 'unprobed', '—', ''],
    ['no proxy name: found by address', { proto: 'TCP', proxyName: '', local: '127.0.0.1:8080' }, reports, 'up', '本地服务正常', ''],
    ['a port added since the start: not known', { proto: 'TCP', proxyName: 'tcp_9', local: '127.0.0.1:9' }, reports, 'unknown', '', ''],
    [
      'the name wins over an address another proxy shares',
      { proto: 'TCP', proxyName: 'tcp_4', local: '127.0.0.1:8080' },
      reports,
      'down',
      '本地服务未响应',
      '请确认 [::1]:22 上的服务已启动',
    ],
  ] as const)('%s', (_name, port, list, kind, label, hint) => {
    expect(portLocalView(port, list as LocalServicePort[] | undefined)).toEqual({ kind, label, hint });
  });

  it('counts the ports that do not answer, and marks the tunnel in a list', () => {
    const ports = [
      { proto: 'TCP', proxyName: 'tcp_1', local: '' },
      { proto: 'HTTP', proxyName: 'http_2', local: '' },
      { proto: 'UDP', proxyName: 'udp_3', local: '' },
      { proto: 'TCP', proxyName: 'tcp_4', local: '' },
    ];
    expect(unansweredCount(ports, reports)).toBe(2);
    expect(unansweredCount(ports, undefined)).toBe(0);
    expect(tunnelLocalMark(reports)).toEqual({ down: 2, text: '2 个本地服务未响应' });
    expect(tunnelLocalMark(undefined)).toEqual({ down: 0, text: '' });
  });
});

/** Fake page: a visibility flag, interval timers run by hand, and the checks asked. */
function fakePage(visible: boolean) {
  const page = {
    visible,
    checks: [] as string[],
    timers: new Map<number, () => void>(),
    listeners: new Set<() => void>(),
    next: 1,
    setVisible(v: boolean) {
      page.visible = v;
      page.listeners.forEach((cb) => cb());
    },
    tick() {
      [...page.timers.values()].forEach((fn) => fn());
    },
    deps: {
      check: (id: string) => {
        page.checks.push(id);
        return Promise.resolve(null);
      },
      visible: () => page.visible,
      onVisibilityChange: (cb: () => void) => {
        page.listeners.add(cb);
        return () => page.listeners.delete(cb);
      },
      setInterval: (fn: () => void, ms: number) => {
        expect(ms).toBe(LOCAL_CHECK_PERIOD_MS);
        const id = page.next++;
        page.timers.set(id, fn);
        return id;
      },
      clearInterval: (id: unknown) => void page.timers.delete(id as number),
    },
  };
  return page;
}

describe('when the console asks', () => {
  it('asks at once and every period while visible, nothing while hidden, at once on return', () => {
    const page = fakePage(true);
    const stop = scheduleLocalChecks(['a', 'b'], page.deps);
    expect(page.checks).toEqual(['a', 'b']);
    page.tick();
    expect(page.checks).toEqual(['a', 'b', 'a', 'b']);

    page.setVisible(false);
    expect(page.timers.size).toBe(0);
    page.tick();
    expect(page.checks).toHaveLength(4);

    page.setVisible(true);
    page.setVisible(true); // a repeated event starts no second timer
    expect(page.checks).toEqual(['a', 'b', 'a', 'b', 'a', 'b']);
    expect(page.timers.size).toBe(1);

    stop();
    expect(page.timers.size).toBe(0);
    expect(page.listeners.size).toBe(0);
  });

  it('a console hidden from the start, or no running tunnel, asks nothing', () => {
    const hidden = fakePage(false);
    scheduleLocalChecks(['a'], hidden.deps);
    hidden.tick();
    expect(hidden.checks).toEqual([]);

    const idle = fakePage(true);
    scheduleLocalChecks([], idle.deps);
    expect([idle.checks, idle.timers.size, idle.listeners.size]).toEqual([[], 0, 0]);
  });
});
