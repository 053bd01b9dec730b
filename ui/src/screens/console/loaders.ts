import { fetchUserInfo } from '../../lib/api';
import { accountSummary, type AccountSummary } from '../../lib/account';
import { inDesktopShell } from '../../lib/bridge';
import { pageParts, type Incomplete } from '../../lib/reload';
import { SAMPLE_USER } from '../../lib/sample';

export interface ConsoleRootData extends Incomplete {
  account: AccountSummary;
}

export async function consoleRootLoader({ request }: { request?: Request } = {}): Promise<ConsoleRootData> {
  if (!inDesktopShell) return { account: accountSummary(SAMPLE_USER) };
  const parts = pageParts(request);
  const user = await parts.part('console/user', fetchUserInfo());
  return { account: accountSummary(user), incomplete: parts.incomplete() };
}
