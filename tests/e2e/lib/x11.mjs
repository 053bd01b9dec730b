// Real keyboard and pointer input, window queries and a window manager on the
// test's X display (xdotool, xwininfo, xprop, openbox).
import { execFileSync, spawn } from 'node:child_process';
import { ms, waitFor } from './harness.mjs';

function xdotool(display, args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
}

/** Sends key chords (xdotool names: "F5", "ctrl+r") to the focused window. */
export function pressKeys(display, ...chords) {
  for (const chord of chords) xdotool(display, ['key', '--clearmodifiers', '--delay', '30', chord]);
}

/** Types text into the focused window as real key presses. */
export function typeText(display, text) {
  xdotool(display, ['type', '--clearmodifiers', '--delay', '20', text]);
}

/** Ids of the mapped top-level windows titled "Norvane". */
export function visibleWindows(display) {
  try {
    return xdotool(display, ['search', '--onlyvisible', '--name', '^Norvane$']).split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

function x11Tool(display, tool, args) {
  return execFileSync(tool, args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
}

/** A window's rectangle on the screen ({ x, y, width, height }) and whether it is mapped. */
export function windowGeometry(display, id) {
  const text = x11Tool(display, 'xwininfo', ['-id', id]);
  const field = (name) => Number(text.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  return {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
    mapped: /Map State: IsViewable/.test(text),
  };
}

/** The window manager's view of a window: ICCCM state ("Normal", "Iconic", "Withdrawn") and _NET_WM_STATE atoms. */
export function windowState(display, id) {
  const text = x11Tool(display, 'xprop', ['-id', id, 'WM_STATE', '_NET_WM_STATE']);
  const icccm = text.match(/window state: (\w+)/)?.[1] ?? 'Withdrawn';
  const net = (text.match(/_NET_WM_STATE\(ATOM\) = (.*)/)?.[1] ?? '').split(/,\s*/).filter(Boolean);
  return { icccm, net };
}

/** Follows a window's ICCCM state from now on (xprop -spy): `seen()` lists each state set, `stop()` ends it. */
export function watchWindowState(display, id) {
  const spy = spawn('xprop', ['-spy', '-id', id, 'WM_STATE'], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'] });
  let text = '';
  spy.stdout.on('data', (c) => (text += c));
  return {
    seen: () => [...text.matchAll(/window state: (\w+)/g)].map((m) => m[1]),
    stop: () => spy.kill('SIGKILL'),
  };
}

/** The first desktop's work area: the screen less the panels' struts. */
export function workArea(display) {
  const [x, y, width, height] = x11Tool(display, 'xprop', ['-root', '_NET_WORKAREA']).match(/= (.*)/)[1].split(/,\s*/).map(Number);
  return { x, y, width, height };
}

/** Real pointer input: move, press and release button 1 (xdotool). */
export const pointer = {
  moveTo: (display, x, y) => xdotool(display, ['mousemove', String(Math.round(x)), String(Math.round(y))]),
  press: (display) => xdotool(display, ['mousedown', '1']),
  release: (display) => xdotool(display, ['mouseup', '1']),
  click(display, x, y) {
    pointer.moveTo(display, x, y);
    xdotool(display, ['click', '1']);
  },
};

/** Activates a window as a taskbar does (_NET_ACTIVE_WINDOW): the manager restores and focuses it. */
export function activateWindow(display, id) {
  xdotool(display, ['windowactivate', id]);
}

/**
 * Openbox on the display with its stock configuration, once it has claimed the
 * screen (it names its check window on the root). `home` keeps it away from the
 * user's own configuration.
 */
export async function startWindowManager(display, home) {
  // Xvfb's socket appears a moment before it takes clients; openbox gives up at once.
  await waitFor(() => x11Tool(display, 'xprop', ['-root', '-len', '0', 'WM_NAME']) !== null, 'the display answering', ms(10000));
  const proc = spawn('openbox', ['--sm-disable', '--config-file', '/etc/xdg/openbox/rc.xml'], {
    env: { PATH: process.env.PATH, DISPLAY: display, HOME: home },
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  let complaints = '';
  proc.stderr.on('data', (c) => (complaints += c));
  const stop = () => {
    try {
      process.kill(-proc.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  };
  try {
    await waitFor(() => {
      if (proc.exitCode !== null) throw new Error(`openbox exited with ${proc.exitCode}: ${complaints}`);
      return /window id #/.test(x11Tool(display, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']));
    }, 'openbox managing the screen', ms(15000));
  } catch (e) {
    stop();
    throw e;
  }
  return { stop };
}
