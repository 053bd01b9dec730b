// Reading and shooting the console window: open dialogs, toasts, both themes.
import assert from 'node:assert/strict';
import { waitFor } from './harness.mjs';

/** Visible text of the open dialogs (antd keeps closed ones hidden in the document). */
export const dialogText = (app) =>
  app.evaluate('console', () =>
    [...document.querySelectorAll('.ant-modal-wrap')]
      .filter((w) => getComputedStyle(w).display !== 'none')
      .map((w) => w.innerText)
      .join('\n'),
  );

export const toastText = (app) =>
  app.evaluate('console', () => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.innerText).join('\n'));

/** Set in the other window: the console adopts it from the storage event, as users see it. */
export async function setTheme(app, mode) {
  await app.evaluate('login', (m) => localStorage.setItem('nv-theme', m), mode);
  await waitFor(() => app.evaluate('console', (m) => document.documentElement.classList.contains('nv-dark') === (m === 'dark'), mode), `the ${mode} theme`);
}

/** Light and dark at the console's default size, which is also its minimum. */
export async function shootBoth(app, name) {
  assert.deepEqual(await app.evaluate('console', () => [window.innerWidth, window.innerHeight]), [1180, 720]);
  await app.evaluate('console', () => new Promise((r) => setTimeout(r, 350)));
  await app.screenshot('console', `${name}-light`);
  await setTheme(app, 'dark');
  await app.evaluate('console', () => new Promise((r) => setTimeout(r, 250)));
  await app.screenshot('console', `${name}-dark`);
  await setTheme(app, 'light');
  // Colours ease between themes; checks that follow read the settled ones.
  await app.evaluate('console', () => new Promise((r) => setTimeout(r, 400)));
}
