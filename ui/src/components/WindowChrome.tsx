import { useEffect, useState } from 'react';
import { shellWindow, type ResizeEdge } from '../lib/bridge';
import { IS_WINDOWS } from '../lib/environment';

const INTERACTIVE = 'button, a, input, textarea, select, label, [role="button"], [role="menuitem"], .nv-no-drag';

/** Mouse presses on drag regions move the frameless window. */
export function installDragRegions(): () => void {
  const onDown = (e: MouseEvent) => {
    if (e.button !== 0) return;
    const t = e.target as Element | null;
    if (!t || !t.closest('.nv-drag') || t.closest(INTERACTIVE)) return;
    const w = shellWindow();
    if (!w) return;
    e.preventDefault();
    void w.startDragging();
  };
  document.addEventListener('mousedown', onDown);
  return () => document.removeEventListener('mousedown', onDown);
}

function useWindowState() {
  const [maximized, setMaximized] = useState(false);
  const [focused, setFocused] = useState(true);
  useEffect(() => {
    const w = shellWindow();
    if (!w) return;
    let alive = true;
    const unsubs: (() => void)[] = [];
    const keep = (r: unknown) => {
      Promise.resolve(r).then((un) => {
        if (typeof un !== 'function') return;
        if (alive) unsubs.push(un as () => void);
        else (un as () => void)();
      }, () => {});
    };
    const askMax = () => w.isMaximized().then((m) => alive && setMaximized(!!m), () => {});
    askMax();
    w.isFocused().then((f) => alive && setFocused(!!f), () => {});
    keep(w.onResized(() => void askMax()));
    keep(w.onFocusChanged((f) => alive && setFocused(!!f)));
    return () => {
      alive = false;
      unsubs.splice(0).forEach((u) => u());
    };
  }, []);
  return { maximized, focused };
}

function MinIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
      <path d="M0 5.5h10" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}
function MaxIcon({ restore }: { restore: boolean }) {
  return restore ? (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1">
      <rect x="0.5" y="2.5" width="7" height="7" />
      <path d="M2.5 2.5V.5h7v7h-2" />
    </svg>
  ) : (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1">
      <rect x="0.5" y="0.5" width="9" height="9" />
    </svg>
  );
}
function CloseIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" stroke="currentColor" strokeWidth="1">
      <path d="M0 0l10 10M10 0 0 10" />
    </svg>
  );
}

/** Minimise, maximise and close, drawn by the page: both windows are frameless. */
export function TitleBar() {
  const { maximized, focused } = useWindowState();
  const w = shellWindow();
  return (
    <div className={`nv-titlebar${focused ? '' : ' is-blurred'}`} data-nv-own-controls="">
      <button type="button" tabIndex={-1} aria-label="最小化" title="最小化" onClick={() => void w?.minimize()}>
        <MinIcon />
      </button>
      <button
        type="button"
        tabIndex={-1}
        aria-label={maximized ? '还原' : '最大化'}
        title={maximized ? '还原' : '最大化'}
        onClick={() => void w?.toggleMaximize()}
      >
        <MaxIcon restore={maximized} />
      </button>
      <button
        type="button"
        tabIndex={-1}
        className="is-close"
        aria-label="关闭"
        title="关闭"
        onClick={() => void w?.close()}
      >
        <CloseIcon />
      </button>
    </div>
  );
}

const EDGES: ResizeEdge[] = ['n', 's', 'e', 'w', 'ne', 'nw', 'se', 'sw'];

/** Invisible borders for resizing; Windows draws its own through the native frame. */
export function ResizeEdges() {
  const w = shellWindow();
  if (!w || IS_WINDOWS) return null;
  return (
    <>
      {EDGES.map((edge) => (
        <div
          key={edge}
          className={`nv-resize nv-resize-${edge}`}
          onMouseDown={(e) => {
            if (e.button !== 0) return;
            e.preventDefault();
            void w.startResizing(edge);
          }}
        />
      ))}
    </>
  );
}
