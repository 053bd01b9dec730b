// Gift card redemption in two steps: look the card up (so the user can confirm
// what it grants), then redeem it. Toasts carry every refusal; the field keeps its text.
import type { ServiceEnvelope } from '../../lib/http';
import { CODE_SUCCESS } from '../../lib/profile';

export interface RedeemDeps {
  lookup: (card: string) => Promise<ServiceEnvelope>;
  redeem: (card: string) => Promise<ServiceEnvelope>;
  toast: { success(t: string): void; error(t: string): void; warning(t: string): void };
}

export interface FoundCard {
  card: string;
  name: string;
}

const NETWORK = '网络异常，请稍后重试';

function refusal(env: ServiceEnvelope | null | undefined, fallback: string): string | null {
  if (env && env.code === CODE_SUCCESS) return null;
  return (env && typeof env.msg === 'string' && env.msg) || fallback;
}

/** The card to confirm, or null when there is nothing to confirm (a toast said why). */
export async function lookUpCard(input: string, deps: RedeemDeps): Promise<FoundCard | null> {
  const card = input.trim();
  if (!card) {
    deps.toast.warning('请输入兑换码');
    return null;
  }
  let env: ServiceEnvelope;
  try {
    env = await deps.lookup(card);
  } catch {
    deps.toast.error(NETWORK);
    return null;
  }
  const refused = refusal(env, '兑换码无效');
  if (refused !== null) {
    deps.toast.error(refused);
    return null;
  }
  const data = (env.data ?? {}) as { card_type_name?: unknown };
  return { card, name: String(data.card_type_name ?? '') };
}

/** True once the service has granted the card. */
export async function redeemCard(card: string, deps: RedeemDeps): Promise<boolean> {
  let env: ServiceEnvelope;
  try {
    env = await deps.redeem(card);
  } catch {
    deps.toast.error(NETWORK);
    return false;
  }
  const refused = refusal(env, '兑换失败');
  if (refused !== null) {
    deps.toast.error(refused);
    return false;
  }
  deps.toast.success('兑换成功，权益已到账');
  return true;
}

export const confirmText = (name: string) => `您确认要兑换「${name}」吗？`;
