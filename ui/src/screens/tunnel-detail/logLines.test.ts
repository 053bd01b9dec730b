import { describe, expect, it } from 'vitest';
import {
  cleanLogMessage,
  filterLines,
  lastLines,
  levelCounts,
  logCopyText,
  logTimeOfDay,
  mergeTail,
  toLogLine,
  type LogLine,
} from './logLines';

const ESC = '\u001b';
const BLUE = `${ESC}[1;34m`;
const YELLOW = `${ESC}[1;33m`;
const RESET = `${ESC}[0m`;

describe('logTimeOfDay', () => {
  it('gives each line its own second, however the lines come', () => {
    const base = new Date(2026, 11, 14, 9, 5, 7).getTime();
    // Lines within a second, across its edge, back to an earlier second, and a gap.
    const cases: [number | null, string][] = [
      [base, '09:05:07'],
      [base + 999, '09:05:07'],
      [base + 1000, '09:05:08'],
      [base + 1500, '09:05:08'],
      [base + 10, '09:05:07'],
      [base + 3_600_000, '10:05:07'],
      [null, ''],
      [0, ''],
      [base + 1001, '09:05:08'],
    ];
    for (const [t, text] of cases) expect(logTimeOfDay(t), String(t)).toBe(text);
  });
});

describe('cleanLogMessage', () => {
  // Lines as the frp client prints them, current and older forms.
  it.each([
    [
      'colour-wrapped proxy line',
      `${BLUE}2025-06-01 12:00:01.123 [I] [proxy/proxy.go:204] [web] start proxy success${RESET}`,
      '[web] start proxy success',
    ],
    [
      'current login line with run id',
      `${BLUE}2024-12-22 16:30:09.170 [I] [client/service.go:287] [10b68fab3f508544] login to server success, get run id [10b68fab3f508544]`,
      'login to server success, get run id [10b68fab3f508544]',
    ],
    [
      "line that begins with the previous line's reset",
      `${RESET}${BLUE}2024-12-22 16:30:09.171 [I] [proxy/proxy_manager.go:173] [10b68fab3f508544] proxy added: [web ssh]`,
      'proxy added: [web ssh]',
    ],
    [
      'reset alone left over from the line before',
      RESET,
      '',
    ],
    [
      'colour codes around the level tag',
      `2024-12-22 16:31:00.176 ${YELLOW}[W]${RESET} [client/control.go:168] [10b68fab3f508544] [ssh] start error: port already used`,
      '[ssh] start error: port already used',
    ],
    [
      'older form with "/" dates and no fraction',
      '2023/07/26 02:57:12 [I] [service.go:301] [39752a778c0b8aea] login to server success, get run id [39752a778c0b8aea]',
      'login to server success, get run id [39752a778c0b8aea]',
    ],
    [
      'older form, proxy line',
      '2023/10/12 10:00:00 [I] [control.go:181] [39752a778c0b8aea] [proxy] start proxy success',
      '[proxy] start proxy success',
    ],
    ['ISO "T" separator', '2025-06-01T12:00:01.5 [E] [client/service.go:295] connect to server error: EOF', 'connect to server error: EOF'],
    ['line without stamp keeps its text', 'frpc version 0.61.1', 'frpc version 0.61.1'],
    ['bracketed words that are not run ids stay', '[W] [web] [abc] not a run id', '[web] [abc] not a run id'],
    ['a run id later in the line stays', 'get run id [10b68fab3f508544]', 'get run id [10b68fab3f508544]'],
  ])('%s', (_name, raw, clean) => {
    expect(cleanLogMessage(raw)).toBe(clean);
  });
});

describe('toLogLine', () => {
  it('gives a 24-hour local time, the level in lower case and unique ids; no time when t is 0 or absent', () => {
    const at = new Date(2025, 5, 1, 21, 4, 5).getTime();
    const a = toLogLine({ t: at, lv: 'WARN', m: 'x' });
    const b = toLogLine({ t: 0, lv: 'OK', m: 'y' });
    const c = toLogLine({ lv: 'ERR', m: 'z' } as never);
    expect([a.t, a.k, b.t, b.k, c.t]).toEqual(['21:04:05', 'warn', '', 'ok', '']);
    expect(new Set([a.id, b.id, c.id]).size).toBe(3);
    expect(b.id).toBeGreaterThan(a.id);
  });
});

describe('mergeTail', () => {
  const entry = (m: string) => ({ t: 1, lv: 'INFO', m });
  it('keeps an early event that the tail holds once and appends the others after the tail', () => {
    const early = [toLogLine(entry('b')), toLogLine(entry('d'))];
    const merged = mergeTail([entry('a'), entry('b'), entry('c')], early);
    expect(merged.map((l) => l.raw)).toEqual(['a', 'b', 'c', 'd']);
  });
  it('keeps the last 500 of an 800-line tail', () => {
    const tail = Array.from({ length: 800 }, (_, i) => entry(`line ${i}`));
    const merged = mergeTail(tail, [toLogLine(entry('late'))]);
    expect(merged).toHaveLength(500);
    expect(merged[0].m).toBe('line 301');
    expect(merged.at(-1)?.m).toBe('late');
  });
  it('takes a missing tail as empty', () => {
    expect(mergeTail(null, [toLogLine(entry('x'))]).map((l) => l.m)).toEqual(['x']);
  });
  it('lastLines leaves a short list as it is', () => {
    const l = [1, 2, 3];
    expect(lastLines(l, 5)).toBe(l);
    expect(lastLines(l, 2)).toEqual([2, 3]);
  });
});

describe('level filter and copy', () => {
  const lines: LogLine[] = [
    { id: 1, t: '10:00:00', lv: 'INFO', k: 'info', m: 'a' },
    { id: 2, t: '10:00:01', lv: 'WARN', k: 'warn', m: 'b' },
    { id: 3, t: '', lv: 'ERR', k: 'err', m: 'c' },
    { id: 4, t: '10:00:03', lv: 'OK', k: 'ok', m: 'd' },
    { id: 5, t: '10:00:04', lv: 'INFO', k: 'info', m: '' },
  ];
  it.each([
    ['ALL', [1, 2, 3, 4, 5]],
    ['INFO', [1, 5]],
    ['WARN', [2]],
  ] as const)('%s shows %j', (filter, ids) => {
    expect(filterLines(lines, filter).map((l) => l.id)).toEqual(ids);
  });
  it('counts ERR and OK only under 全部', () => {
    expect(levelCounts(lines)).toEqual({ ALL: 5, INFO: 2, WARN: 1 });
  });
  it('copies one row per line, empty parts left out', () => {
    expect(logCopyText(lines.slice(1, 5))).toBe('10:00:01 WARN b\nERR c\n10:00:03 OK d\n10:00:04 INFO');
  });
});
