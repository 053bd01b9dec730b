// frp's real client and server (../shared/frp/bin beside the repository, or
// NV_FRP_BIN), and the program set up to run that client as its agent.
import { copyFileSync, existsSync, linkSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { binary, repoRoot } from './harness.mjs';

const frpBin = process.env.NV_FRP_BIN || join(repoRoot, '../shared/frp/bin');

export const realFrp =
  existsSync(join(frpBin, 'frpc')) && existsSync(join(frpBin, 'frps')) ? { frpc: join(frpBin, 'frpc'), frps: join(frpBin, 'frps') } : null;

export const realFrpMissing = `no frpc and frps in ${frpBin} (NV_FRP_BIN names another folder)`;

/**
 * The program runs the agent beside its own executable, so the real agent needs
 * a copy of the program of its own: a folder holding a link to the built program
 * and the real frpc. Nothing in the program can be pointed elsewhere.
 */
export function programWithRealAgent() {
  const dir = mkdtempSync(join(dirname(binary), '..', 'real-agent-'));
  const program = join(dir, 'norvane');
  try {
    linkSync(binary, program);
  } catch {
    copyFileSync(binary, program);
  }
  symlinkSync(realFrp.frpc, join(dir, 'frpc'));
  return { binary: program, dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** Process ids whose command line holds `text`, with those lines. */
export function processesWith(text) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ');
      if (cmd.includes(text)) found.push({ pid: Number(pid), cmd });
    } catch {
      // ended meanwhile
    }
  }
  return found;
}
