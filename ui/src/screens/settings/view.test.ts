import { describe, expect, it } from 'vitest';
import { formatBytes } from '../../lib/format';
import {
  BUNDLE_DESCRIPTION,
  agentRow,
  bundleDone,
  bundleError,
  bundleFileName,
  bundleRow,
  createClickBurst,
  footerText,
  parseAgentCheck,
  parseBundleProgress,
} from './view';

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

describe('diagnostic bundle row', () => {
  it('suggests a name stamped with the local time', () => {
    expect(bundleFileName(new Date(2026, 0, 5, 7, 8, 9))).toBe('诺凡诊断包-20260105-070809.zip');
  });

  it.each([
    ['a stage', { stage: '正在写入诊断包', percent: 61.6 }, { stage: '正在写入诊断包', percent: 62 }],
    ['past the end', { stage: 'x', percent: 140 }, { stage: 'x', percent: 100 }],
    ['no percent', { stage: 'x' }, null],
    ['not finite', { stage: 'x', percent: Number.NaN }, null],
    ['nothing', null, null],
  ])('progress payload: %s', (_name, payload, want) => {
    expect(parseBundleProgress(payload)).toEqual(want);
  });

  it.each([
    ['idle', { kind: 'idle' } as const, { description: BUNDLE_DESCRIPTION, percent: null, button: '导出', busy: false }],
    [
      'writing',
      { kind: 'writing', stage: '正在收集隧道运行日志', percent: 30 } as const,
      { description: '正在收集隧道运行日志… 30%', percent: 30, button: '导出中', busy: true },
    ],
    [
      'done, from the reply',
      bundleDone({ path: '/home/u/b.zip', bytes: 1536 }, '/picked.zip'),
      { description: '已导出（1.5 KB）：/home/u/b.zip', tone: 'done', percent: null, button: '再次导出', busy: false },
    ],
    ['done, reply without a path', bundleDone(null, '/picked.zip'), { description: '已导出（0 B）：/picked.zip' }],
    [
      'failed with the core\'s text',
      bundleError('导出诊断包失败：磁盘空间不足'),
      { description: '导出诊断包失败：磁盘空间不足', tone: 'bad', button: '重试', busy: false },
    ],
    ['failed without a text', bundleError(new Error('x')), { description: '导出诊断包失败', tone: 'bad' }],
  ])('%s', (_name, state, want) => {
    expect(bundleRow(state)).toMatchObject(want);
  });
});
