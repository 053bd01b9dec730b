import { useCallback, useState } from 'react';
import { loadDomainOptions } from './portActions';
import { addEntry, type PortEntriesProps } from './PortEntries';
import { newPortEntry, type DomainOption, type EntryErrors, type PortEntry } from './portForm';

/**
 * The state behind a list of port entries in a dialog: the entries, their
 * errors, the one shown open and the domain choices. `list` goes to PortEntries
 * as it is; the dialog starts each opening with `reset` and, where it offers
 * domains, `loadDomains`.
 */
export function usePortEntries() {
  const [entries, setEntries] = useState<PortEntry[]>(() => [newPortEntry()]);
  const [errors, setErrors] = useState<Record<string, EntryErrors>>({});
  const [openKey, setOpenKey] = useState<string | null>(null);
  const [domains, setDomains] = useState<DomainOption[]>([]);
  const [domainsLoading, setDomainsLoading] = useState(false);

  const reset = useCallback(() => {
    const first = newPortEntry();
    setEntries([first]);
    setOpenKey(first.key);
    setErrors({});
  }, []);

  const clearDomains = useCallback(() => {
    setDomains([]);
    setDomainsLoading(false);
  }, []);

  /** Loads the domain choices (none when the call fails); the returned function drops a late answer. */
  const loadDomains = useCallback(() => {
    let alive = true;
    setDomainsLoading(true);
    loadDomainOptions()
      .then((d) => alive && setDomains(d))
      .catch(() => alive && setDomains([]))
      .finally(() => alive && setDomainsLoading(false));
    return () => {
      alive = false;
    };
  }, []);

  const add = () => {
    const r = addEntry(entries);
    setEntries(r.entries);
    setOpenKey(r.open);
  };

  const list: Omit<PortEntriesProps, 'mode' | 'udpDisabled'> = {
    entries,
    onEntries: setEntries,
    errors,
    onErrors: setErrors,
    openKey,
    onOpenKey: setOpenKey,
    domains,
    domainsLoading,
  };
  return { entries, setErrors, setOpenKey, reset, clearDomains, loadDomains, add, list };
}
