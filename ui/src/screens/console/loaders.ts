import { fetchUserInfo } from '../../lib/api';
import { accountSummary, type AccountSummary } from '../../lib/account';
import { inDesktopShell } from '../../lib/bridge';
import { SAMPLE_USER } from '../../lib/sample';

export interface ConsoleRootData {
  account: AccountSummary;
}

export async function consoleRootLoader(): Promise<ConsoleRootData> {
  const user = inDesktopShell ? await fetchUserInfo() : SAMPLE_USER;
  return { account: accountSummary(user) };
}
