import { Segmented, Switch } from 'antd';
import {
  createContext,
  memo,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type RefObject,
} from 'react';
import { flushSync } from 'react-dom';
import { Icon } from '../../components/Icon';
import { copyText } from '../../lib/bridge';
import { anOverlayIsOpen } from '../../lib/overlays';
import { logTail, onLogEvent, type LogEntry } from '../../lib/tunnels';
import { copiedRows, rowOffsets, visibleRows, type RowSpan } from './logWindow';
import {
  LOG_LINE_CAP,
  filterLines,
  lastLines,
  levelCounts,
  logCopyText,
  mergeTail,
  toLogLine,
  type LevelFilter,
  type LogLine,
  type RawLogLine,
} from './logLines';

// One unwrapped row (the body's line height); wrapped rows are measured once drawn.
const ROW_ESTIMATE = 19;
// Rows drawn beyond the view on either side, so scrolling shows no blank edge.
const MARGIN_ROWS = 30;
// While the view stands at the tail: enough for one wheel step up.
const TAIL_MARGIN_ROWS = 10;
// Before the body's height is known.
const VIEW_ESTIMATE = 600;
const FULL_MS = 300;
const INTERRUPT_MS = 210;
const TOGGLE_GAP_MS = 300;
// Presses here do not return a full-size panel to its place.
const KEEP_FULL_SELECTOR = [
  '.nv-page-crumb',
  '.nv-page-extra',
  '.ant-dropdown',
  '.ant-select-dropdown',
  '.ant-popover',
  '.ant-tooltip',
  '.ant-modal-root',
  '.ant-modal-wrap',
  '.ant-drawer',
  '.ant-message',
].join(',');

const reducedMotion = () =>
  typeof window !== 'undefined' && !!window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;

type Rect = { top: number; left: number; width: number; height: number };
const rectOf = (el: Element): Rect => {
  const r = el.getBoundingClientRect();
  return { top: r.top, left: r.left, width: r.width, height: r.height };
};
/** The content box of an element, as far as its scrolling container shows it. */
const visibleRect = (el: Element): Rect => {
  const box0 = rectOf(el);
  const cs = getComputedStyle(el);
  const pad = (v: string) => parseFloat(v) || 0;
  const r = {
    top: box0.top + pad(cs.paddingTop),
    left: box0.left + pad(cs.paddingLeft),
    width: box0.width - pad(cs.paddingLeft) - pad(cs.paddingRight),
    height: box0.height - pad(cs.paddingTop) - pad(cs.paddingBottom),
  };
  const box = el.closest('.nv-content-scroll');
  if (!box) return r;
  const b = rectOf(box);
  const top = Math.max(r.top, b.top);
  const left = Math.max(r.left, b.left);
  const bottom = Math.min(r.top + r.height, b.top + b.height);
  const right = Math.min(r.left + r.width, b.left + b.width);
  return { top, left, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
};
const px = (r: Rect) => ({ top: `${r.top}px`, left: `${r.left}px`, width: `${r.width}px`, height: `${r.height}px` });

/** Lines of one tunnel: the kept tail first, then live events applied once per animation frame. */
function useLogLines(tunnelId: string, clearCounter: number) {
  const [lines, setLines] = useState<LogLine[]>([]);
  const pending = useRef<LogEntry[]>([]);
  const frame = useRef<number | null>(null);

  const flush = useCallback(() => {
    frame.current = null;
    const batch = pending.current;
    pending.current = [];
    if (batch.length === 0) return;
    const converted = lastLines(batch).map(toLogLine);
    // Commit inside this frame callback, so the new rows and the scroll to the
    // bottom cost one layout, before the frame is drawn.
    flushSync(() => setLines((prev) => lastLines(prev.concat(converted))));
  }, []);

  useEffect(() => {
    let alive = true;
    let loaded = false;
    let early: RawLogLine[] = [];
    let unlisten: (() => void) | null = null;
    pending.current = [];
    setLines([]);

    const onEvent = (e: LogEntry) => {
      if (!alive) return;
      if (!loaded) {
        early.push(toLogLine(e));
        if (early.length >= 2 * LOG_LINE_CAP) early = lastLines(early);
        return;
      }
      // A hidden window gets no frames: the batch only stays bounded until it shows again.
      // Trimmed by halves rather than per line, so a flood costs no copy per event.
      pending.current.push(e);
      if (pending.current.length >= 2 * LOG_LINE_CAP) pending.current = lastLines(pending.current);
      if (frame.current === null) frame.current = requestAnimationFrame(flush);
    };

    (async () => {
      try {
        const un = await onLogEvent(tunnelId, onEvent);
        if (alive) unlisten = un;
        else un();
      } catch {
        // No live lines; the tail still shows.
      }
      if (!alive) return;
      let tail: LogEntry[] | null = null;
      let failed = false;
      try {
        tail = await logTail(tunnelId);
      } catch {
        failed = true;
      }
      if (!alive) return;
      setLines(failed ? lastLines(early) : mergeTail(tail, early));
      early = [];
      loaded = true;
    })();

    return () => {
      alive = false;
      unlisten?.();
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      pending.current = [];
    };
  }, [tunnelId, flush]);

  const firstClear = useRef(clearCounter);
  useEffect(() => {
    if (clearCounter === firstClear.current) return;
    firstClear.current = clearCounter;
    pending.current = [];
    setLines([]);
  }, [clearCounter]);

  return lines;
}

/** Full-size state with its animated change of rectangle. */
function useFullSize(panel: RefObject<HTMLElement>, slot: RefObject<HTMLElement>, area: RefObject<HTMLElement>) {
  const [full, setFull] = useState(false);
  const [animating, setAnimating] = useState(false);
  const [rect, setRect] = useState<Rect | null>(null);
  const lastToggle = useRef(0);
  const anim = useRef<Animation | null>(null);
  const from = useRef<Rect | null>(null);
  const interrupted = useRef(false);

  const fullRef = useRef(false);
  const toggle = useCallback(
    (to?: boolean) => {
      const next = to ?? !fullRef.current;
      if (next === fullRef.current) return;
      const now = performance.now();
      if (now - lastToggle.current < TOGGLE_GAP_MS) return;
      lastToggle.current = now;
      interrupted.current = anim.current !== null;
      from.current = panel.current ? rectOf(panel.current) : null;
      anim.current?.cancel();
      anim.current = null;
      fullRef.current = next;
      setFull(next);
    },
    [panel],
  );

  // Where the panel stands while it is lifted out of its slot.
  useLayoutEffect(() => {
    const target = full ? area.current : slot.current;
    const el = panel.current;
    const start = from.current;
    from.current = null;
    if (!target || !el || !start) return;
    const end = full ? visibleRect(target) : rectOf(target);
    if (reducedMotion()) {
      setRect(full ? end : null);
      setAnimating(false);
      return;
    }
    setRect(end);
    setAnimating(true);
    const a = el.animate([px(start), px(end)], {
      duration: interrupted.current ? INTERRUPT_MS : FULL_MS,
      easing: interrupted.current ? 'cubic-bezier(0.2, 0, 0, 1)' : 'cubic-bezier(0.4, 0, 0.2, 1)',
    });
    anim.current = a;
    a.onfinish = () => {
      if (anim.current !== a) return;
      anim.current = null;
      setAnimating(false);
      if (!full) setRect(null);
    };
  }, [full, panel, slot, area]);

  // The work area moves with the window.
  useEffect(() => {
    if (!full) return;
    const place = () => {
      if (area.current && !anim.current) setRect(visibleRect(area.current));
    };
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  }, [full, area]);

  // Escape and presses outside return it.
  useEffect(() => {
    if (!full) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !anOverlayIsOpen()) toggle(false);
    };
    const onPress = (e: PointerEvent) => {
      const t = e.target as Element | null;
      if (!t || panel.current?.contains(t) || t.closest?.(KEEP_FULL_SELECTOR)) return;
      toggle(false);
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onPress, true);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onPress, true);
    };
  }, [full, toggle, panel]);

  const lifted = full || animating;
  return { full, animating, toggle, style: lifted && rect ? { position: 'fixed' as const, ...px(rect) } : undefined };
}

const lineOf = (node: Node | null, within: HTMLElement): number | null => {
  const el = node instanceof Element ? node : node?.parentElement;
  const row = el?.closest<HTMLElement>('[data-line]');
  return row && within.contains(row) ? Number(row.dataset.line) : null;
};

/**
 * The rows the panel draws: those in view and a margin, plus a selection's end rows so it
 * survives scrolling. When `pinned` each change of lines lands at the bottom, in the
 * same frame, as one layout.
 */
function useDrawnRows(body: RefObject<HTMLDivElement>, shown: LogLine[], pinned: boolean) {
  const measured = useRef(new Map<number, number>());
  const [view, setView] = useState({ top: 0, height: 0, width: 0 });
  const [measures, setMeasures] = useState(0);
  const [selected, setSelected] = useState<{ a: number; b: number } | null>(null);
  const topSpacer = useRef<HTMLDivElement>(null);
  const bottomSpacer = useRef<HTMLDivElement>(null);
  const snappedFor = useRef<LogLine[] | null>(null);
  const snapTop = useRef<number | null>(null);
  const scrolledAway = useRef(false);
  const following = useRef(false);
  const rowSizes = useRef<ResizeObserver | null>(null);

  const ids = useMemo(() => shown.map((l) => l.id), [shown]);
  const idsRef = useRef(ids);
  idsRef.current = ids;
  const offsets = rowOffsets(ids, measured.current, ROW_ESTIMATE);
  const height = view.height || VIEW_ESTIMATE;
  // Following: new lines land at the bottom; so does a render while the view still stands
  // where the last landing left it. A scroll of the reader's own is drawn where it went.
  const atBottom = pinned && (snappedFor.current !== shown || !scrolledAway.current);
  following.current = atBottom;
  const top = atBottom ? Math.max(0, offsets[ids.length] - height) : view.top;
  let keep: RowSpan | null = null;
  if (selected) {
    const ends = [ids.indexOf(selected.a), ids.indexOf(selected.b)].filter((i) => i >= 0);
    if (ends.length) keep = { start: Math.min(...ends), end: Math.max(...ends) + 1 };
  }
  // At the tail every frame of a flood brings all-new rows; the rows above only serve a
  // scroll up, which leaves the tail and widens the margin again.
  const range = visibleRows(offsets, top, height, atBottom ? TAIL_MARGIN_ROWS : MARGIN_ROWS, keep);

  // Row heights arrive after the frame's own layout, so measuring forces none. At the tail
  // a height other than the estimate changes nothing drawn (the bottom stands where the
  // layout put it, the rows above are drawn anyway): it is kept for later renders.
  const observeRow = useCallback((row: HTMLDivElement | null) => {
    if (row) rowSizes.current?.observe(row);
  }, []);
  if (rowSizes.current === null && typeof ResizeObserver === 'function') {
    rowSizes.current = new ResizeObserver((entries) => {
      let moved = false;
      for (const entry of entries) {
        const row = entry.target as HTMLElement;
        if (!row.isConnected) {
          rowSizes.current?.unobserve(row);
          continue;
        }
        const h = entry.borderBoxSize?.[0]?.blockSize ?? entry.contentRect.height;
        if (h === 0) continue;
        const id = Number(row.dataset.line);
        if ((measured.current.get(id) ?? ROW_ESTIMATE) !== h) moved = true;
        measured.current.set(id, h);
      }
      if (measured.current.size > 4 * LOG_LINE_CAP) {
        const live = new Set(idsRef.current);
        for (const id of measured.current.keys()) if (!live.has(id)) measured.current.delete(id);
      }
      // Away from the tail the reader's rows stand by these heights: redrawn before the paint.
      if (moved && !following.current) flushSync(() => setMeasures((n) => n + 1));
    });
  }
  useEffect(() => () => rowSizes.current?.disconnect(), []);

  // Stand at the bottom when following: this is the one layout of the frame.
  useLayoutEffect(() => {
    const el = body.current;
    if (!el) return;
    if (pinned) {
      el.scrollTop = el.scrollHeight;
      snappedFor.current = shown;
      snapTop.current = el.scrollTop;
      scrolledAway.current = false;
    } else if (snapTop.current !== null) {
      // Following stopped: the view stands where the last landing left it.
      snappedFor.current = null;
      snapTop.current = null;
      const next = { top: el.scrollTop, height: el.clientHeight, width: el.clientWidth };
      setView((v) => (next.top === v.top && next.height === v.height && next.width === v.width ? v : next));
    }
  }, [body, shown, pinned, range.start, range.end, view.width, measures]);

  useEffect(() => {
    const el = body.current;
    if (!el) return;
    const read = () => {
      const top = el.scrollTop;
      if (snapTop.current !== null && Math.abs(top - snapTop.current) >= 1) scrolledAway.current = true;
      setView((v) => {
        // The echo of a landing at the bottom draws nothing new.
        if (snapTop.current !== null && !scrolledAway.current && el.clientHeight === v.height && el.clientWidth === v.width) return v;
        const next = { top, height: el.clientHeight, width: el.clientWidth };
        if (next.width !== v.width) measured.current.clear();
        return next.top === v.top && next.height === v.height && next.width === v.width ? v : next;
      });
    };
    read();
    el.addEventListener('scroll', read, { passive: true });
    const ro = typeof ResizeObserver === 'function' ? new ResizeObserver(read) : null;
    ro?.observe(el);
    const onSelection = () => {
      const sel = document.getSelection();
      const a = sel && !sel.isCollapsed ? lineOf(sel.anchorNode, el) : null;
      const b = sel && !sel.isCollapsed ? lineOf(sel.focusNode, el) : null;
      const next = a === null && b === null ? null : { a: a ?? b!, b: b ?? a! };
      setSelected((p) => (p?.a === next?.a && p?.b === next?.b ? p : next));
    };
    document.addEventListener('selectionchange', onSelection);
    return () => {
      el.removeEventListener('scroll', read);
      ro?.disconnect();
      document.removeEventListener('selectionchange', onSelection);
    };
  }, [body]);

  return { range, offsets, topSpacer, bottomSpacer, observeRow };
}

// The counts change with every batch of lines; only their text is redrawn, not the control.
const LevelCounts = createContext<Record<LevelFilter, number>>({ ALL: 0, INFO: 0, WARN: 0 });
const LEVEL_NAMES: Record<LevelFilter, string> = { ALL: '全部', INFO: 'INFO', WARN: 'WARN' };

function LevelLabel({ level }: { level: LevelFilter }) {
  const text = `${LEVEL_NAMES[level]} ${useContext(LevelCounts)[level]}`;
  return <span title={text}>{text}</span>;
}

const LEVEL_OPTIONS = (['ALL', 'INFO', 'WARN'] as const).map((value) => ({ value, label: <LevelLabel level={value} /> }));

const LevelFilterBar = memo(function LevelFilterBar({
  value,
  onChange,
}: {
  value: LevelFilter;
  onChange: (v: LevelFilter) => void;
}) {
  return (
    <div className="nv-log-filter">
      <Segmented
        size="small"
        options={LEVEL_OPTIONS}
        value={value}
        onChange={(v) => onChange(v as LevelFilter)}
        aria-label="日志级别"
      />
    </div>
  );
});

// Unchanged by new lines, so a flood does not redraw it.
const LogHeader = memo(function LogHeader({
  follow,
  onFollow,
  full,
  toggle,
}: {
  follow: boolean;
  onFollow: (on: boolean) => void;
  full: boolean;
  toggle: (to?: boolean) => void;
}) {
  const onDoubleClick = (e: React.MouseEvent) => {
    if ((e.target as Element).closest('.nv-log-follow, .nv-log-tool')) return;
    toggle();
  };
  return (
    <header className="nv-log-head" onDoubleClick={onDoubleClick}>
      <Icon name="activity" size={15} />
      <span className="nv-log-title">运行日志</span>
      <span className="nv-log-live">实时</span>
      <span className="nv-log-spacer" />
      <label className="nv-log-follow">
        <Switch size="small" checked={follow} onChange={onFollow} aria-label="自动滚动" />
        <span>自动滚动</span>
      </label>
      <button type="button" className="nv-log-tool" onClick={() => toggle()} aria-pressed={full}>
        <Icon name={full ? 'shrink' : 'expand'} size={14} />
        <span>{full ? '缩小' : '放大'}</span>
      </button>
    </header>
  );
});

export interface LogPanelProps {
  tunnelId: string;
  clearCounter: number;
  /** The page's work area that the full-size panel covers. */
  workArea: RefObject<HTMLElement>;
}

export function LogPanel({ tunnelId, clearCounter, workArea }: LogPanelProps) {
  const lines = useLogLines(tunnelId, clearCounter);
  const [filter, setFilter] = useState<LevelFilter>('ALL');
  const [follow, setFollow] = useState(true);
  const slot = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const { full, animating, toggle, style } = useFullSize(panel, slot, workArea);

  const counts = useMemo(() => levelCounts(lines), [lines]);
  const shown = useMemo(() => filterLines(lines, filter), [lines, filter]);
  const { range, offsets, topSpacer, bottomSpacer, observeRow } = useDrawnRows(body, shown, follow && !animating);

  const onCopy = (e: React.ClipboardEvent) => {
    const sel = window.getSelection();
    if (!sel || sel.rangeCount === 0 || !body.current) return;
    const ranges = Array.from({ length: sel.rangeCount }, (_, i) => sel.getRangeAt(i));
    const touches = (node: Node | null) => !!node && ranges.some((r) => r.intersectsNode(node));
    const rows = body.current.querySelectorAll<HTMLElement>('[data-line]');
    let first = -1;
    let last = -1;
    rows.forEach((row, i) => {
      if (!touches(row)) return;
      if (first < 0) first = i;
      last = i;
    });
    // Only the drawn rows are in the page: a selection running past them takes the lines beyond too.
    const span = copiedRows(
      shown.length,
      first < 0 ? null : { start: range.start + first, end: range.start + last + 1 },
      range.start > 0 && touches(topSpacer.current),
      range.end < shown.length && touches(bottomSpacer.current),
    );
    if (!span) return;
    e.preventDefault();
    const text = logCopyText(shown.slice(span.start, span.end));
    e.clipboardData?.setData('text/plain', text);
    copyText(text).catch(() => {});
  };

  return (
    <div className="nv-log-slot" ref={slot}>
      <section
        ref={panel}
        className={`nv-log${full ? ' is-full' : ''}${style ? ' is-lifted' : ''}`}
        style={style}
        aria-label="运行日志"
      >
        <LogHeader follow={follow} onFollow={setFollow} full={full} toggle={toggle} />
        <LevelCounts.Provider value={counts}>
          <LevelFilterBar value={filter} onChange={setFilter} />
        </LevelCounts.Provider>
        <div className="nv-log-body" ref={body} onCopy={onCopy} tabIndex={0} role="log" aria-label="日志内容">
          {shown.length === 0 ? (
            <div className="nv-log-empty">
              <Icon name="activity" size={22} />
              <div className="nv-log-empty-title">暂无运行日志</div>
              <div>连接与转发事件将在这里实时显示</div>
            </div>
          ) : (
            <>
              <div ref={topSpacer} aria-hidden="true" style={{ height: offsets[range.start] }} />
              {shown.slice(range.start, range.end).map((l) => (
                <div key={l.id} ref={observeRow} className={`nv-log-row is-${l.k}`} data-line={l.id}>
                  {l.t ? <span className="nv-log-time">{l.t}</span> : null}
                  {l.t ? ' ' : null}
                  <span className="nv-log-lv">{l.lv}</span> <span className="nv-log-msg">{l.m}</span>
                </div>
              ))}
              <div
                ref={bottomSpacer}
                aria-hidden="true"
                style={{ height: offsets[shown.length] - offsets[range.end] }}
              />
            </>
          )}
        </div>
      </section>
    </div>
  );
}
