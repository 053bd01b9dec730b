import { describe, expect, it } from 'vitest';
import {
  atLeastTwo,
  daysLeft,
  formatBytes,
  formatDate,
  formatDateTime,
  formatGB,
  formatUptime,
  greetingFor,
  lastSevenDays,
  planTier,
  positiveNumber,
  trafficBudget,
} from './format';

const at = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();

describe('positiveNumber', () => {
  it.each([
    [5, 5],
    ['12', 12],
    [0, 0],
    [-3, 0],
    [Infinity, 0],
    [NaN, 0],
    ['abc', 0],
    [null, 0],
    [undefined, 0],
  ])('%s -> %s', (v, want) => expect(positiveNumber(v)).toBe(want));
});

describe('formatBytes', () => {
  it.each([
    [0, undefined, '0 B'],
    [1023, undefined, '1023 B'],
    [1536, undefined, '1.5 KB'],
    [150 * 1024, undefined, '150 KB'],
    [99.94 * 1024, undefined, '99.9 KB'],
    [1536, 2, '1.50 KB'],
    [3 * 1024 ** 3, undefined, '3.0 GB'],
    [2048 * 1024 ** 5, undefined, '2048 PB'],
    [-10, undefined, '0 B'],
  ])('%s bytes (decimals %s) -> %s', (b, d, want) => expect(formatBytes(b, d)).toBe(want));
});

describe('lastSevenDays', () => {
  const now = at(2024, 5, 10, 15, 30);
  it('buckets by local day, drops records outside the week, sums today and week', () => {
    const r = lastSevenDays(
      [
        { date: '2024-05-04', traffic: 1 }, // first bucket
        { date: '2024-05-03', traffic: 100 }, // too old
        { date: '2024-05-10', traffic: 5 },
        { date: at(2024, 5, 10, 23, 59), traffic: 2 },
        { date: '2024-05-11', traffic: 100 }, // future
        { date: '2024-05-07', traffic: -4 }, // negative counts as 0
        { date: '2024-05-07', traffic: 'x' },
      ],
      now,
    );
    expect(r.series).toEqual([1, 0, 0, 0, 0, 0, 7]);
    expect(r.today).toBe(7);
    expect(r.week).toBe(8);
  });
  it('gives seven zeros for no records', () => {
    expect(lastSevenDays(null, now)).toEqual({ series: [0, 0, 0, 0, 0, 0, 0], today: 0, week: 0 });
  });
});

describe('atLeastTwo', () => {
  it.each([
    [[], [0, 0]],
    [[4], [4, 4]],
    [[1, 2, 3], [1, 2, 3]],
  ])('%j -> %j', (s, want) => expect(atLeastTwo(s)).toEqual(want));
});

describe('trafficBudget', () => {
  it.each([
    ['no plan', undefined, { used: 0, total: 0, remain: 0, pct: 0, level: 'ok' }],
    ['half used', { used_traffic: 50, plan_traffic: 80, addon_traffic: 20 }, { used: 50, total: 100, remain: 50, pct: 50, level: 'ok' }],
    ['20 % left is ok', { used_traffic: 80, plan_traffic: 100 }, { used: 80, total: 100, remain: 20, pct: 20, level: 'ok' }],
    ['5 % left warns', { used_traffic: 95, plan_traffic: 100 }, { used: 95, total: 100, remain: 5, pct: 5, level: 'warning' }],
    ['overdrawn', { used_traffic: 150, plan_traffic: 100 }, { used: 150, total: 100, remain: 0, pct: 0, level: 'error' }],
  ])('%s', (_n, plan, want) => expect(trafficBudget(plan)).toEqual(want));
});

describe('small formatters', () => {
  it('formatGB', () => {
    expect(formatGB(1.5 * 1024 ** 3)).toBe('1.50 GB');
    expect(formatGB(undefined)).toBe('0.00 GB');
  });
  it.each([
    [undefined, 0],
    [0, 0],
    [at(2024, 5, 10) - 1000, 0],
    [at(2024, 5, 10) + 1, 1],
    [at(2024, 5, 13), 3],
  ])('daysLeft(%s) -> %s', (exp, want) => expect(daysLeft(exp, at(2024, 5, 10))).toBe(want));
  it('formatDateTime and formatDate pad all but the year, and are empty without a value', () => {
    expect(formatDateTime(at(2024, 3, 7, 9, 5))).toBe('2024-03-07 09:05');
    expect(formatDate(at(2024, 3, 7, 9, 5))).toBe('2024-03-07');
    expect(formatDateTime(null)).toBe('');
    expect(formatDate(undefined)).toBe('');
  });
  it.each([
    [0, '—'],
    [-5, '—'],
    [NaN, '—'],
    [59_000, '00:00'],
    [(3 * 60 + 7) * 60_000, '03:07'],
    [((2 * 24 + 1) * 60 + 30) * 60_000, '2天 01:30'],
  ])('formatUptime(%s) -> %s', (ms, want) => expect(formatUptime(ms)).toBe(want));
  it.each([
    [0, 0, '凌晨好'],
    [5, 59, '凌晨好'],
    [6, 0, '上午好'],
    [11, 0, '中午好'],
    [13, 0, '下午好'],
    [17, 59, '下午好'],
    [18, 0, '晚上好'],
  ])('greetingFor %s:%s -> %s', (h, m, want) => expect(greetingFor(at(2024, 1, 1, h, m))).toBe(want));
  it.each([
    ['Ultra 年付', 'Ultra'],
    ['pro ultra', 'Ultra'],
    ['PRO', 'Pro'],
    ['Flex', 'Flex'],
    ['', 'Flex'],
    [undefined, 'Flex'],
  ])('planTier(%s) -> %s', (n, want) => expect(planTier(n)).toBe(want));
});
