import { act, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean | undefined;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const mounted = new Set<() => Promise<void>>();

/** Unmounts whatever a test left mounted, so no screen of one test outlives it. */
export async function cleanup(): Promise<void> {
  for (const unmount of [...mounted]) await unmount();
  document.body.innerHTML = '';
}

/** Renders into a fresh container under act; `settle` lets promises and timers of zero delay run. */
export async function render(node: ReactNode) {
  const container = document.createElement('div');
  document.body.appendChild(container);
  const root = createRoot(container);
  let alive = true;
  const unmount = async () => {
    if (!alive) return;
    alive = false;
    mounted.delete(unmount);
    await act(async () => root.unmount());
    container.remove();
  };
  mounted.add(unmount);
  await act(async () => root.render(node));
  const settle = async (rounds = 5) => {
    for (let i = 0; i < rounds; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
  };
  await settle();
  return {
    container,
    settle,
    text: () => container.textContent ?? '',
    /** The button whose text or accessible name is `name`. */
    button(name: string): HTMLButtonElement {
      const all = [...document.body.querySelectorAll('button')];
      const b = all.find((x) => x.getAttribute('aria-label') === name || x.textContent?.replace(/\s+/g, '') === name);
      if (!b) throw new Error(`no button "${name}" in: ${all.map((x) => x.getAttribute('aria-label') ?? x.textContent).join(' | ')}`);
      return b as HTMLButtonElement;
    },
    /** Runs outside work (a fired event, a settled promise) under act, then settles. */
    async run(fn: () => unknown) {
      await act(async () => {
        await fn();
      });
      await settle();
    },
    async click(el: Element) {
      await act(async () => {
        el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      });
      await settle();
    },
    unmount,
  };
}
