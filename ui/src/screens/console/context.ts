import { createContext, useContext } from 'react';
import type { AccountTaskKind } from '../../components/AccountTaskDialog';

export interface UpdateContextValue {
  pending: boolean;
  hasUpdate: boolean;
  checkNow: () => Promise<void>;
  openModal: () => void;
}

// Filled by the update notice; until then nothing is pending.
export const UpdateContext = createContext<UpdateContextValue>({
  pending: false,
  hasUpdate: false,
  checkNow: async () => {},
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
