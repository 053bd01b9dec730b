import type { NorvaneBridge } from '../lib/bridge';

type Handler = (args: Record<string, unknown>) => unknown;

/** A stand-in for the shell's bridge: commands answer from a table, events go to local listeners. */
export function installFakeBridge(handlers: Record<string, Handler> = {}, label = 'console') {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const emitted: { to: string; event: string }[] = [];
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const fire = (event: string, payload?: unknown) => listeners.get(event)?.forEach((cb) => cb(payload ?? null));
  const b: NorvaneBridge = {
    invoke: async (cmd, args = {}) => {
      calls.push({ cmd, args });
      const h = handlers[cmd];
      if (!h) return null;
      return h(args);
    },
    listen: async (event, cb) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(cb);
      return () => listeners.get(event)?.delete(cb);
    },
    emit: (event) => {
      emitted.push({ to: '*', event });
    },
    emitTo: (to, event) => {
      emitted.push({ to, event });
    },
    window: {
      label,
      minimize: () => {},
      toggleMaximize: () => {},
      close: () => {},
      isMaximized: async () => false,
      isFocused: async () => true,
      startDragging: () => {},
      startResizing: () => {},
      onResized: () => {},
      onFocusChanged: () => {},
    },
    opener: { openUrl: async () => {} },
    dialog: { open: async () => null, save: async () => null },
    clipboard: { writeText: async () => {} },
  };
  window.__NORVANE__ = b;
  return {
    bridge: b,
    calls,
    emitted,
    fire,
    count: (cmd: string) => calls.filter((c) => c.cmd === cmd).length,
    listening: (event: string) => listeners.get(event)?.size ?? 0,
  };
}

export function removeFakeBridge(): void {
  delete window.__NORVANE__;
}
