// The only module that touches the shell's script bridge. Everything else
// imports these wrappers, so the rest of the UI never has to ask whether the
// bridge exists.

export type Unlisten = () => void;
export type ResizeEdge = 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';

export interface BridgeWindow {
  label: string;
  minimize(): void | Promise<void>;
  toggleMaximize(): void | Promise<void>;
  close(): void | Promise<void>;
  isMaximized(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  startDragging(): void | Promise<void>;
  startResizing(edge: ResizeEdge): void | Promise<void>;
  onResized(cb: () => void): Promise<Unlisten> | Unlisten | void;
  onFocusChanged(cb: (focused: boolean) => void): Promise<Unlisten> | Unlisten | void;
}

export interface NorvaneBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, cb: (payload: unknown) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): void | Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): void | Promise<void>;
  window: BridgeWindow;
  opener: { openUrl(url: string): Promise<void> | void };
  dialog: { open(options?: Record<string, unknown>): Promise<unknown>; save?(options?: Record<string, unknown>): Promise<unknown> };
  clipboard: { writeText(text: string): Promise<void> };
  updater?: Record<string, unknown>;
  process?: { relaunch(): Promise<void> | void };
}

declare global {
  interface Window {
    __NORVANE__?: NorvaneBridge;
  }
}

export function bridge(): NorvaneBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__NORVANE__;
}

/** True inside the desktop shell's web view. Read once: the bridge is injected before page scripts. */
export const inDesktopShell: boolean = bridge() !== undefined;

export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(new Error('不在桌面客户端中'));
  return b.invoke(cmd, args ?? {}) as Promise<T>;
}

/** Subscribe to an event; the callback gets the payload itself. Outside the shell it never fires. */
export async function listen<T = unknown>(event: string, cb: (payload: T) => void): Promise<Unlisten> {
  const b = bridge();
  if (!b) return () => {};
  return b.listen(event, (p) => cb(p as T));
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  const b = bridge();
  if (b) await b.emit(event, payload ?? null);
}

export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  const b = bridge();
  if (b) await b.emitTo(label, event, payload ?? null);
}

/** The label of this window; "login" when it cannot be read. Outside the shell `?window=` picks it. */
export function windowLabel(): string {
  const b = bridge();
  if (b) {
    try {
      const l = b.window?.label;
      return typeof l === 'string' && l ? l : 'login';
    } catch {
      return 'login';
    }
  }
  if (typeof location === 'undefined') return 'login';
  const q = new URLSearchParams(location.search).get('window');
  return q === 'console' ? 'console' : 'login';
}

export function shellWindow(): BridgeWindow | undefined {
  return bridge()?.window;
}

export async function openUrl(url: string): Promise<void> {
  const b = bridge();
  if (!b) throw new Error('不在桌面客户端中');
  await b.opener.openUrl(url);
}

/** Puts plain text on the system clipboard through the shell; outside it, the page's clipboard. */
export async function copyText(text: string): Promise<void> {
  const b = bridge();
  if (b) {
    await b.clipboard.writeText(text);
    return;
  }
  await navigator.clipboard.writeText(text);
}

/** Asks where to write a file through the shell's save dialog: the chosen path, or null (cancelled, or no shell). */
export async function pickSavePath(options: { title: string; defaultPath: string; filters?: { name: string; extensions: string[] }[] }): Promise<string | null> {
  const save = bridge()?.dialog.save;
  if (!save) return null;
  const picked = await save(options);
  return typeof picked === 'string' && picked ? picked : null;
}
