// A private stand-in of the system bus: a dbus-daemon of the test's own, whose
// address the program gets as DBUS_SYSTEM_BUS_ADDRESS, and logind's sleep signal
// sent on it with gdbus as logind would send it.
import { execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

const config = (socket) => `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=${socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

/** Starts the bus in `dir`; resolves { address, prepareForSleep(going), stop() }. */
export async function startSystemBus(dir) {
  const socket = join(dir, 'system_bus_socket');
  const file = join(dir, 'system-bus.conf');
  writeFileSync(file, config(socket));
  const proc = spawn('dbus-daemon', [`--config-file=${file}`, '--nofork', '--print-address'], { stdio: ['ignore', 'pipe', 'pipe'] });
  // As root it complains that it may not raise its file limit; only a failed start matters.
  let errors = '';
  proc.stderr.on('data', (c) => (errors += c));
  const address = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (c) => {
      out += c;
      if (out.includes('\n')) resolve(out.trim());
    });
    proc.once('exit', (code) => reject(new Error(`dbus-daemon ended (${code}): ${errors}`)));
  });
  return {
    address,
    /** PrepareForSleep(going) from logind's object: true before sleeping, false on waking. */
    prepareForSleep(going) {
      execFileSync(
        'gdbus',
        ['emit', '--system', '--object-path', '/org/freedesktop/login1', '--signal', 'org.freedesktop.login1.Manager.PrepareForSleep', String(going)],
        { env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: address } },
      );
    },
    stop: () => proc.kill('SIGKILL'),
  };
}
