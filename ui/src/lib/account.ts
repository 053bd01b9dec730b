import { formatDate, planTier, type PlanTier } from './format';
import { AUTH_VERIFIED } from './profile';
import type { UserRecord } from './types';
import badgeFlex from '../assets/tier-flex.svg';
import badgePro from '../assets/tier-pro.svg';
import badgeUltra from '../assets/tier-ultra.svg';

export const TIER_BADGES: Record<PlanTier, string> = { Flex: badgeFlex, Pro: badgePro, Ultra: badgeUltra };

export interface AccountSummary {
  hasPlan: boolean;
  phone: string;
  avatar: string;
  tier: PlanTier;
  badge: string;
  planLabel: string;
  expiryText: string;
  checkedIn: boolean;
  verified: boolean;
}

export function accountSummary(user: UserRecord | null | undefined): AccountSummary {
  const plan = user?.plan_info ?? null;
  const me = user?.personal_info ?? null;
  const hasPlan = !!plan && Number(plan.expire_date) > 0;
  const tier: PlanTier = hasPlan ? planTier(plan?.plan_name) : 'Flex';
  return {
    hasPlan,
    phone: me?.phone_number ? String(me.phone_number) : '未登录',
    avatar: me?.avatar ? String(me.avatar) : '',
    tier,
    badge: TIER_BADGES[tier],
    planLabel: hasPlan ? String(plan?.plan_name ?? '') : '未订阅套餐',
    expiryText: hasPlan ? formatDate(plan?.expire_date) : '',
    checkedIn: me?.check_in_status === 1,
    verified: me?.auth_status === AUTH_VERIFIED,
  };
}
