// The store's derived data: products and the user record in, plain cards out.
import { TIER_BADGES } from '../../lib/account';
import { daysLeft, planTier, positiveNumber } from '../../lib/format';
import type { UserRecord } from '../../lib/types';

export const PLAN_TYPE = 2;
export const PACK_TYPE = 3;

export interface ProductRecord {
  id?: number | string;
  name?: string;
  type?: number;
  plan_level?: number;
  level_name?: string;
  traffic?: number;
  bandwidth?: number;
  tunnel_limit?: number;
  tunnel_peer_port_limit?: number;
  simple_desc?: string;
  tag?: unknown;
  monthly_fee?: number;
  monthly_fee_discount?: number;
}

export interface CurrentPlan {
  hasPlan: boolean;
  planName: string;
  daysLeft: number;
}

export interface Tier {
  key: string;
  label: string;
  badge: string;
}

export interface PlanCard {
  id: string;
  tierKey: string;
  name: string;
  badge: string;
  hasDiscount: boolean;
  price: number;
  orig: number;
  traffic: string;
  speed: string;
  tunnels: string;
  ports: string;
  blurb: string;
  current: boolean;
}

export interface PackCard {
  id: string;
  gbText: string;
  price: number;
  unitText: string;
  tag: string | null;
  best: boolean;
}

export interface StoreData {
  current: CurrentPlan;
  tiers: Tier[];
  plans: PlanCard[];
  packs: PackCard[];
  defaultTierKey: string;
}

/** Gigabytes as shown on cards: 1024 and up in TB (one decimal unless whole). */
export function trafficText(gb: unknown): string {
  const g = Number(gb) || 0;
  if (g >= 1024) {
    const tb = g / 1024;
    return `${Number.isInteger(tb) ? tb : tb.toFixed(1)} TB`;
  }
  return `${g} GB`;
}

export function currentPlan(user: UserRecord | null | undefined, now: number = Date.now()): CurrentPlan {
  const plan = user?.plan_info ?? null;
  const hasPlan = !!plan && Number(plan.expire_date) > 0;
  return {
    hasPlan,
    planName: hasPlan ? String(plan?.plan_name ?? '') : '',
    daysLeft: plan ? daysLeft(Number(plan.expire_date) || 0, now) : 0,
  };
}

const badgeOf = (levelName: unknown) => TIER_BADGES[planTier(levelName)];
const num = (v: unknown) => (typeof v === 'number' ? v : Number(v));
const level = (p: ProductRecord) => num(p.plan_level) || 0;

/** Array.prototype.sort is stable, so equal keys keep the service's order. */
function sortedBy<T>(items: T[], ...keys: ((t: T) => number)[]): T[] {
  return [...items].sort((a, b) => {
    for (const k of keys) {
      const d = k(a) - k(b);
      if (d !== 0) return d;
    }
    return 0;
  });
}

function planCard(p: ProductRecord, planName: string): PlanCard {
  const fee = num(p.monthly_fee);
  const discount = num(p.monthly_fee_discount);
  const hasDiscount = positiveNumber(fee) > 0 && positiveNumber(discount) > 0 && discount < fee;
  const name = String(p.name ?? '');
  return {
    id: String(p.id ?? name),
    tierKey: String(level(p)),
    name,
    badge: badgeOf(p.level_name),
    hasDiscount,
    price: hasDiscount ? discount : Number.isFinite(fee) ? fee : 0,
    orig: Number.isFinite(fee) ? fee : 0,
    traffic: trafficText(p.traffic),
    speed: `${p.bandwidth ?? 0} Mbps`,
    tunnels: `${p.tunnel_limit ?? 0} 条`,
    ports: `${p.tunnel_peer_port_limit ?? 0} 个/隧道`,
    blurb: String(p.simple_desc ?? ''),
    current: planName !== '' && planName === name,
  };
}

function firstTag(tag: unknown): string | null {
  return Array.isArray(tag) && tag.length > 0 && tag[0] !== null && tag[0] !== undefined && String(tag[0]) ? String(tag[0]) : null;
}

function packCards(records: ProductRecord[]): PackCard[] {
  const cards = sortedBy(records, (p) => num(p.traffic) || 0).map((p) => {
    const traffic = num(p.traffic) || 0;
    const price = positiveNumber(p.monthly_fee_discount) || positiveNumber(p.monthly_fee);
    return {
      id: String(p.id ?? ''),
      gbText: trafficText(traffic),
      price,
      unitText: traffic > 0 ? `约 ¥${(price / traffic).toFixed(2)} / GB` : '',
      tag: firstTag(p.tag),
      best: false,
      perGb: traffic > 0 ? price / traffic : Number.POSITIVE_INFINITY,
    };
  });
  let best = -1;
  cards.forEach((c, i) => {
    if (Number.isFinite(c.perGb) && (best < 0 || c.perGb < cards[best].perGb)) best = i;
  });
  return cards.map(({ perGb: _perGb, ...c }, i) => ({ ...c, best: i === best }));
}

export function storeData(products: unknown, user: UserRecord | null | undefined, now: number = Date.now()): StoreData {
  const records = (Array.isArray(products) ? products : []).filter((p): p is ProductRecord => !!p && typeof p === 'object');
  const current = currentPlan(user, now);
  const planRecords = sortedBy(
    records.filter((p) => num(p.type) === PLAN_TYPE),
    level,
    (p) => positiveNumber(p.monthly_fee_discount),
  );
  const tiers: Tier[] = [];
  for (const p of planRecords) {
    const key = String(level(p));
    if (tiers.some((t) => t.key === key)) continue;
    const levelName = String(p.level_name ?? '');
    tiers.push({ key, label: levelName || String(p.name ?? ''), badge: badgeOf(levelName) });
  }
  return {
    current,
    tiers,
    plans: planRecords.map((p) => planCard(p, current.planName)),
    packs: packCards(records.filter((p) => num(p.type) === PACK_TYPE)),
    defaultTierKey: tiers[0]?.key ?? '',
  };
}

/** The fee as written on a card: no trailing zeros. */
export function priceText(n: number): string {
  return `¥${Number.isInteger(n) ? n : Number(n.toFixed(2))}`;
}
