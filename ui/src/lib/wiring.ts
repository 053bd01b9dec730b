// How the two windows hand the session back and forth.
import { emitTo, inDesktopShell, invoke, listen, type Unlisten } from './bridge';
import { isSessionExpired, resetSessionExpired } from './session';
import { toast } from './toast';

type Revalidate = () => Promise<boolean>;

let revalidate: Revalidate = async () => true;
let previewSwitch: (label: 'login' | 'console') => void = () => {};

/** The console router registers how to re-run its loaders; resolves false when a loader failed. */
export function setRouteRevalidator(fn: Revalidate): void {
  revalidate = fn;
}

export function revalidateRoutes(): Promise<boolean> {
  return revalidate();
}

/** Outside the shell the page itself plays both windows. */
export function setPreviewSwitch(fn: (label: 'login' | 'console') => void): void {
  previewSwitch = fn;
}

export async function switchWindow(target: 'login' | 'console'): Promise<void> {
  if (!inDesktopShell) {
    previewSwitch(target);
    return;
  }
  try {
    await invoke('switch_window', { target });
  } catch (err) {
    console.error('switch_window failed', err);
  }
}

function send(label: string, event: string): Promise<void> {
  return emitTo(label, event).catch(() => {});
}

function collect(list: Promise<Unlisten>[]): () => void {
  let done = false;
  const uns: Unlisten[] = [];
  list.forEach((p) =>
    p.then(
      (un) => (done ? un() : uns.push(un)),
      () => {},
    ),
  );
  return () => {
    done = true;
    uns.splice(0).forEach((un) => un());
  };
}

// The login page may still be loading when the console hands an expiry over (a restored
// session whose key has expired opens the console first, and the sign-in page loads after
// it), and a loading page hears no events: the hand-over is also left in the storage both
// pages share, for the login page to find as it starts.
const EXPIRED_NOTE_KEY = 'nv-session-expired-at';
const EXPIRED_NOTE_MS = 30_000;

function noteExpired(): void {
  try {
    localStorage.setItem(EXPIRED_NOTE_KEY, String(Date.now()));
  } catch {
    // No storage: the event alone tells a login page that is up.
  }
}

/** Whether a recent expiry was handed over; the note is used up either way. */
function takeExpiredNote(): boolean {
  try {
    const at = Number(localStorage.getItem(EXPIRED_NOTE_KEY));
    localStorage.removeItem(EXPIRED_NOTE_KEY);
    return at > 0 && Math.abs(Date.now() - at) < EXPIRED_NOTE_MS;
  } catch {
    return false;
  }
}

function onExpiredInConsole(): void {
  noteExpired();
  void switchWindow('login').then(() => send('login', 'session-expired'));
  void revalidate();
}

export const RECONNECT_TOAST_KEY = 'nv-network-reconnect';

/** The core relaunched the tunnels that were down after a wake-up or a network change. */
function onReconnect(payload: { tunnelIds?: unknown } | null): void {
  const n = Array.isArray(payload?.tunnelIds) ? payload.tunnelIds.length : 0;
  if (n > 0) toast.info(`网络已恢复，正在重新连接 ${n} 条隧道`, RECONNECT_TOAST_KEY);
}

export function installConsoleWiring(): () => void {
  const stop = collect([
    listen('session-expired', onExpiredInConsole),
    listen('session-restored', () => {
      resetSessionExpired();
      void revalidate();
    }),
    listen('frpc://reconnect', onReconnect),
  ]);
  if (isSessionExpired()) onExpiredInConsole();
  return stop;
}

export const EXPIRED_TOAST_KEY = 'nv-session-expired';

export function installLoginWiring(remount: () => void): () => void {
  const warn = () => toast.warning('登录已失效，请重新登录', EXPIRED_TOAST_KEY);
  if (takeExpiredNote()) warn();
  return collect([
    listen('session-expired', () => {
      takeExpiredNote();
      warn();
      remount();
    }),
    listen('session-logout', remount),
  ]);
}

/** Signs out from the console and hands over to the login window. */
export async function logout(): Promise<boolean> {
  if (!inDesktopShell) {
    previewSwitch('login');
    return true;
  }
  try {
    await invoke('logout');
  } catch {
    toast.error('退出登录失败，请重试');
    return false;
  }
  // Sent before and after the switch: the login page may be suspended for the first.
  await send('login', 'session-logout');
  await switchWindow('login');
  await send('login', 'session-logout');
  void revalidate();
  return true;
}
