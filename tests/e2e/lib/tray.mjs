// The tray's side of the StatusNotifier item, over the test's session bus as a
// tray host talks to it (gdbus).
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { ms, waitFor } from './harness.mjs';

/** Wrapper for startApp: a watcher and a visible tray on the test's bus and display. */
export const trayHost = join(import.meta.dirname, 'tray-host.sh');

/** One D-Bus call on the test's session bus; resolves with gdbus's text of the reply. */
export const busCall = (bus, dest, path, method, ...args) =>
  execFileSync('gdbus', ['call', '--address', bus, '-d', dest, '-o', path, '-m', method, '--', ...args], {
    encoding: 'utf8',
    timeout: ms(10000),
  });

export const property = (bus, dest, path, iface, name) =>
  busCall(bus, dest, path, 'org.freedesktop.DBus.Properties.Get', iface, name);

export function registeredItems(bus) {
  const text = property(bus, 'org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher', 'org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems');
  return [...text.matchAll(/'([^']+)'/g)].map((m) => m[1]);
}

/** The bus name of the program's item, once it has registered. */
export async function waitForItem(bus) {
  const [item] = await waitFor(() => {
    const items = registeredItems(bus);
    return items.length > 0 && items;
  }, 'the item registered with the watcher');
  return item;
}

/** A left click on the item, as the tray sends it. */
export const activateItem = (bus, item) => busCall(bus, item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', '0', '0');

/** The menu's entries as the tray reads them: [{ id, label }]. */
export function menuEntries(bus, item, menuPath) {
  busCall(bus, item, menuPath, 'com.canonical.dbusmenu.AboutToShow', '0');
  const layout = busCall(bus, item, menuPath, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '@as []');
  return [...layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']*)'>/g)].map((m) => ({ id: Number(m[1]), label: m[2] }));
}

/** Picks the menu entry labelled `label`, as the tray does on a click. */
export function clickMenuEntry(bus, item, label) {
  const path = property(bus, item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem', 'Menu').match(/objectpath '([^']+)'/)[1];
  const entry = menuEntries(bus, item, path).find((e) => e.label === label);
  busCall(bus, item, path, 'com.canonical.dbusmenu.Event', String(entry.id), 'clicked', '<int32 0>', '0');
}
