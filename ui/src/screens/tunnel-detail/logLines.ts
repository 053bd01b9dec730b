// The run-log panel's view model: cleaning the agent's lines for reading,
// merging the kept tail with early events, the level filter and the copy form.
import type { LogEntry } from '../../lib/tunnels';

export const LOG_LINE_CAP = 500;

export interface LogLine {
  id: number;
  t: string;
  lv: string;
  k: string;
  m: string;
}

/** A converted line that remembers its raw message, for the tail/early-event merge. */
export interface RawLogLine extends LogLine {
  raw: string;
}

export type LevelFilter = 'ALL' | 'INFO' | 'WARN';

// eslint-disable-next-line no-control-regex
const COLOUR = /\x1B\[[0-9;]*m/g;
// The agent writes "2024-05-01 10:00:00.123"; older agents "2023/10/12 10:00:00".
const TIME_STAMP = /^\s*\d{4}[-/]\d{2}[-/]\d{2}[ T]\d{2}:\d{2}:\d{2}(?:\.\d+)?\s*/;
const LEVEL_TAG = /^\s*\[[A-Z]\]\s*/;
const SOURCE_REF = /\[[^\]]*\.go:\d+\]\s*/g;
// The agent's run id, which it puts before every line of a session.
const RUN_ID = /^\[[0-9a-f]{16}\]\s*/;

/** The agent's raw message as a reader wants it: no colours, stamp, level tag, source or run id. */
export function cleanLogMessage(raw: string): string {
  return String(raw ?? '')
    .replace(COLOUR, '')
    .replace(TIME_STAMP, '')
    .replace(LEVEL_TAG, '')
    .replace(SOURCE_REF, '')
    .trim()
    .replace(RUN_ID, '');
}

const TIME_FORMAT = new Intl.DateTimeFormat('zh-CN', {
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hour12: false,
});

// A flood's lines share their second: formatted once per second, not once per line.
let formattedSecond = NaN;
let formattedText = '';

export function logTimeOfDay(t: number | null | undefined): string {
  if (!t || !Number.isFinite(t)) return '';
  const second = Math.floor(t / 1000);
  if (second !== formattedSecond) {
    formattedSecond = second;
    formattedText = TIME_FORMAT.format(new Date(t));
  }
  return formattedText;
}

let nextId = 1;

/** One displayed line; ids count up over the page's life. */
export function toLogLine(e: Partial<LogEntry> | null | undefined): RawLogLine {
  const lv = typeof e?.lv === 'string' ? e.lv : '';
  const raw = typeof e?.m === 'string' ? e.m : '';
  return { id: nextId++, t: logTimeOfDay(e?.t), lv, k: lv.toLowerCase(), m: cleanLogMessage(raw), raw };
}

export function lastLines<T>(lines: T[], cap = LOG_LINE_CAP): T[] {
  return lines.length > cap ? lines.slice(lines.length - cap) : lines;
}

/** The tail's lines, then the early events the tail does not already hold; the last 500. */
export function mergeTail(tail: LogEntry[] | null | undefined, early: RawLogLine[]): RawLogLine[] {
  const entries = Array.isArray(tail) ? tail : [];
  const inTail = new Set(entries.map((e) => (typeof e?.m === 'string' ? e.m : '')));
  const lines = entries.map(toLogLine);
  for (const l of early) if (!inTail.has(l.raw)) lines.push(l);
  return lastLines(lines);
}

export function filterLines<T extends Pick<LogLine, 'lv'>>(lines: T[], filter: LevelFilter): T[] {
  return filter === 'ALL' ? lines : lines.filter((l) => l.lv === filter);
}

export function levelCounts(lines: Pick<LogLine, 'lv'>[]): Record<LevelFilter, number> {
  let info = 0;
  let warn = 0;
  for (const l of lines) {
    if (l.lv === 'INFO') info++;
    else if (l.lv === 'WARN') warn++;
  }
  return { ALL: lines.length, INFO: info, WARN: warn };
}

/** The plain text the clipboard gets for the touched lines. */
export function logCopyText(lines: Pick<LogLine, 't' | 'lv' | 'm'>[]): string {
  return lines.map((l) => [l.t, l.lv, l.m].filter((s) => s !== '').join(' ')).join('\n');
}
