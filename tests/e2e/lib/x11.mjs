// Real keyboard input and window queries on the test's X display (xdotool).
import { execFileSync } from 'node:child_process';

function xdotool(display, args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
}

/** Sends key chords (xdotool names: "F5", "ctrl+r") to the focused window. */
export function pressKeys(display, ...chords) {
  for (const chord of chords) xdotool(display, ['key', '--clearmodifiers', '--delay', '30', chord]);
}

/** Ids of the mapped top-level windows titled "Norvane". */
export function visibleWindows(display) {
  try {
    return xdotool(display, ['search', '--onlyvisible', '--name', '^Norvane$']).split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}
