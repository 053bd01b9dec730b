import { bridge } from '../../lib/bridge';
import type { PendingUpdate } from '../console/context';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

interface ShellUpdater {
  check(): Promise<unknown>;
  downloadAndInstall(onEvent: (e: DownloadEvent) => void): Promise<void>;
}

function shellUpdater(): ShellUpdater | null {
  const u = bridge()?.updater as Partial<ShellUpdater> | undefined;
  return u && typeof u.check === 'function' ? (u as ShellUpdater) : null;
}

function readUpdate(reply: unknown): PendingUpdate | null {
  if (!reply || typeof reply !== 'object') return null;
  const r = reply as { version?: unknown; notes?: unknown; date?: unknown };
  if (typeof r.version !== 'string' || !r.version) return null;
  return {
    version: r.version,
    notes: typeof r.notes === 'string' ? r.notes : undefined,
    date: typeof r.date === 'string' ? r.date : undefined,
  };
}

/** Outside the desktop shell there is never an update. */
export async function askForUpdate(): Promise<PendingUpdate | null> {
  const u = shellUpdater();
  if (!u) return null;
  return readUpdate(await u.check());
}

export async function downloadAndInstall(onEvent: (e: DownloadEvent) => void): Promise<void> {
  const u = shellUpdater();
  if (!u || typeof u.downloadAndInstall !== 'function') throw new Error('此环境不支持自动更新');
  await u.downloadAndInstall(onEvent);
}

export async function relaunch(): Promise<void> {
  await bridge()?.process?.relaunch();
}
