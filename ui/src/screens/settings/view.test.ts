import { describe, expect, it } from 'vitest';
import { formatBytes } from '../../lib/format';
import { agentRow, createClickBurst, footerText, parseAgentCheck } from './view';

describe('agent check row', () => {
  const cases: [string, unknown, { value: string; description: string }][] = [
    ['before the check returns', undefined, { value: '—', description: 'frp for Linux' }],
    ['healthy', { actual: '0.61.1', expected: '0.61.1' }, { value: 'v0.61.1', description: 'frp for Linux' }],
    [
      'a different version',
      { actual: '0.61.0', expected: '0.61.1' },
      { value: 'v0.61.0 · 异常', description: '版本与预期 v0.61.1 不符，请重新安装 Norvane 修复' },
    ],
    [
      'no agent executable',
      { actual: null, expected: '0.61.1' },
      { value: '未就位', description: '核心组件缺失或已损坏（可能被安全软件隔离），请重新安装 Norvane 修复' },
    ],
  ];
  it.each(cases)('%s', (_name, reply, want) => {
    expect(agentRow(parseAgentCheck(reply), 'linux')).toMatchObject(want);
  });
});

describe('footer and sizes', () => {
  it.each([
    ['linux', '2.0.5', 'Norvane for Linux · v2.0.5'],
    ['linux', '', 'Norvane for Linux'],
    ['beos', '1.0.0', 'Norvane for 桌面端 · v1.0.0'],
  ])('platform %s version %s', (platform, version, want) => {
    expect(footerText(platform, version)).toBe(want);
  });

  it.each([
    [1536, '1.5 KB'],
    [200 * 1024 * 1024, '200 MB'],
    [-5, '0 B'],
    [Number.NaN, '0 B'],
  ])('%s bytes show as %s', (bytes, want) => {
    expect(formatBytes(bytes)).toBe(want);
  });
});

describe('five-click gesture', () => {
  const run = (times: number[]) => {
    const click = createClickBurst();
    return times.map((t) => click(t));
  };
  it.each([
    ['four quick clicks do nothing', [0, 100, 200, 300], [false, false, false, false]],
    ['the fifth within 700 ms fires', [0, 100, 200, 300, 1000], [false, false, false, false, true]],
    ['spread over seconds never fires', [0, 800, 1600, 2400, 3200], [false, false, false, false, false]],
    ['a pause restarts the count', [0, 100, 200, 300, 1100, 1200, 1300, 1400, 1500], [false, false, false, false, false, false, false, false, true]],
    ['the count restarts after the fifth', [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], [false, false, false, false, true, false, false, false, false, true]],
  ])('%s', (_name, times, want) => {
    expect(run(times)).toEqual(want);
  });
});
