import { useCallback, useEffect, useState } from 'react';
import { inDesktopShell } from '../../lib/bridge';
import { nodePing } from '../../lib/tunnels';
import { probeLatency } from './detailModel';

/** The node's latency while online, probed again on demand but never twice at once. */
export function useLatency(online: boolean, host: string) {
  const [value, setValue] = useState<number | null | undefined>(undefined);
  const [probing, setProbing] = useState(false);
  const [round, setRound] = useState(0);
  useEffect(() => {
    setValue(undefined);
    if (!inDesktopShell || !online || !host) {
      setProbing(false);
      return;
    }
    setProbing(true);
    const cancel = probeLatency(
      () => nodePing(host),
      (ms) => {
        setValue(ms);
        setProbing(false);
      },
    );
    return () => {
      cancel();
      setProbing(false);
    };
  }, [online, host, round]);
  const again = useCallback(() => {
    if (!probing) setRound((r) => r + 1);
  }, [probing]);
  return { value, probing, again };
}
