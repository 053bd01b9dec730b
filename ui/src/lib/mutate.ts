// One service call that changes something, with its outcome shown as a toast:
// the success text on 10000, the service's own message (or the fallback) on a
// refusal, the fallback when the call itself failed. A refused form stays open
// with what was typed, so callers need to tell the three apart.
import type { ServiceEnvelope } from './http';
import { CODE_SUCCESS } from './profile';
import { toast } from './toast';

export type Outcome = 'ok' | 'refused' | 'failed';

export const succeeded = (outcome: Outcome) => outcome === 'ok';

export async function mutate(
  call: () => Promise<ServiceEnvelope<unknown>>,
  okText: string,
  fallback: string,
  logLabel: string,
): Promise<Outcome> {
  try {
    const env = await call();
    if (env && env.code === CODE_SUCCESS) {
      toast.success(okText);
      return 'ok';
    }
    toast.error((env && typeof env.msg === 'string' && env.msg) || fallback);
    return 'refused';
  } catch (err) {
    console.error(logLabel, err);
    toast.error(fallback);
    return 'failed';
  }
}
