import type { ComponentType } from 'react';

export type WindowLabel = 'login' | 'console';
type Props = { onPreviewSuccess: () => void };
export type WindowComponent = ComponentType<Props>;

// Each window's code is its own chunk: the sign-in window never loads the console's
// router, pages and request stack, and the console never loads the sign-in screen.
const loaders: Record<WindowLabel, () => Promise<WindowComponent>> = {
  login: () => import('./screens/login/LoginWindow').then((m) => m.LoginWindow),
  console: () => import('./screens/console/ConsoleWindow').then((m) => m.ConsoleWindow as WindowComponent),
};

const loaded = new Map<WindowLabel, Promise<WindowComponent>>();

export function loadWindow(label: WindowLabel): Promise<WindowComponent> {
  let p = loaded.get(label);
  if (!p) {
    p = loaders[label]();
    loaded.set(label, p);
  }
  return p;
}
