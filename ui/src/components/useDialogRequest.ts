import { useEffect, useRef, useState } from 'react';

export interface Answer<T> {
  value: T;
  /** The dialog is still the opening that sent the request; only then may the answer act on it. */
  current: boolean;
}

/**
 * One request of a dialog at a time. The busy guard holds until the answer
 * comes, even when the dialog was closed and opened again meanwhile; the answer
 * tells whether it still belongs to the opening on screen, so a late success
 * never closes (or clears) a later opening.
 */
export function useDialogRequest(open: boolean) {
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const opening = useRef(0);
  const openRef = useRef(open);
  openRef.current = open;
  useEffect(() => {
    opening.current += 1;
  }, [open]);

  /** Runs `send` unless a request is running; resolves null when it did not run. */
  const run = async <T>(send: () => Promise<T>): Promise<Answer<T> | null> => {
    if (busyRef.current) return null;
    busyRef.current = true;
    setBusy(true);
    const mine = opening.current;
    try {
      const value = await send();
      return { value, current: openRef.current && mine === opening.current };
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };
  return { busy, run, isBusy: () => busyRef.current };
}

/**
 * The submit of a dialog that changes something: one request at a time (above);
 * an accepted answer tells the opener, which reloads, and closes the dialog only
 * when it is still the opening that sent it. The answer comes back for the
 * outcomes a dialog handles itself.
 */
export function useDialogSubmit(open: boolean, onDone: () => void, onClose: () => void) {
  const request = useDialogRequest(open);
  const submit = async <T>(send: () => Promise<T>, accepted: (value: T) => boolean = Boolean): Promise<Answer<T> | null> => {
    const answer = await request.run(send);
    if (answer && accepted(answer.value)) {
      onDone();
      if (answer.current) onClose();
    }
    return answer;
  };
  return { ...request, submit };
}
