import { useEffect, useMemo, useState } from 'react';
import { inDesktopShell, invoke } from '../../lib/bridge';
import { OS } from '../../lib/environment';
import { parseAgentCheck, parseCloseAction, parseLogUsage, type AgentCheck, type CloseAction, type LogUsage } from './view';

interface PageValues {
  autostart: boolean | null;
  closeAction: CloseAction | null;
  usage: LogUsage | null;
  version: string;
  platform: string;
  agent: AgentCheck | null;
}

const PREVIEW_VALUES: PageValues = {
  autostart: false,
  closeAction: 'tray',
  usage: { tunnels: 0, app: 0 },
  version: '',
  platform: OS,
  agent: null,
};

const LOADING_VALUES: PageValues = {
  autostart: null,
  closeAction: null,
  usage: null,
  version: '',
  platform: '',
  agent: null,
};

/** Loads every value once per mount, in parallel; answers that arrive after the page was left are dropped. */
export function usePageValues() {
  const [values, setValues] = useState<PageValues>(inDesktopShell ? LOADING_VALUES : PREVIEW_VALUES);
  const patch = useMemo(() => (p: Partial<PageValues>) => setValues((v) => ({ ...v, ...p })), []);
  useEffect(() => {
    if (!inDesktopShell) return;
    let alive = true;
    const load = <T,>(cmd: string, read: (reply: unknown) => Partial<PageValues> | null) => {
      invoke<T>(cmd).then(
        (reply) => {
          const p = alive ? read(reply) : null;
          if (p) patch(p);
        },
        () => {},
      );
    };
    load('app_autostart_get', (r) => ({ autostart: r === true }));
    load('app_prefs_get', (r) => ({ closeAction: parseCloseAction((r as { closeAction?: unknown } | null)?.closeAction) }));
    load('log_usage', (r) => ({ usage: parseLogUsage(r) }));
    load('app_version', (r) => (typeof r === 'string' ? { version: r } : null));
    load('app_platform', (r) => (typeof r === 'string' ? { platform: r } : null));
    load('frpc_version', (r) => ({ agent: parseAgentCheck(r) }));
    return () => {
      alive = false;
    };
  }, [patch]);
  return [values, patch] as const;
}
