import { createContext, useContext } from 'react';
import type { AccountTaskKind } from '../../components/AccountTaskDialog';

export type UpdateCheckResult = 'found' | 'latest' | 'error';

export interface PendingUpdate {
  version: string;
  notes?: string;
  date?: string;
}

export interface UpdateContextValue {
  pending: PendingUpdate | null;
  hasUpdate: boolean;
  checkNow: () => Promise<UpdateCheckResult>;
  openModal: () => void;
}

// Filled by the update notice; until then nothing is pending.
export const UpdateContext = createContext<UpdateContextValue>({
  pending: null,
  hasUpdate: false,
  checkNow: async () => 'latest',
  openModal: () => {},
});

export interface ConsoleContextValue {
  logout: () => Promise<boolean>;
  openAccountTask: (kind: AccountTaskKind) => void;
}

export const ConsoleContext = createContext<ConsoleContextValue>({
  logout: async () => false,
  openAccountTask: () => {},
});

export const useConsole = () => useContext(ConsoleContext);
export const useUpdate = () => useContext(UpdateContext);
