import { describe, expect, it, vi } from 'vitest';
import { TIER_BADGES } from '../../lib/account';
import { confirmText, lookUpCard, redeemCard, type RedeemDeps } from './redeem';
import { currentPlan, priceText, storeData, trafficText, type ProductRecord } from './storeView';

const DAY = 86400000;
const NOW = new Date(2026, 5, 1, 12).getTime();

const plan = (p: Partial<ProductRecord>): ProductRecord => ({ type: 2, plan_level: 1, level_name: 'Flex', traffic: 100, ...p });
const pack = (p: Partial<ProductRecord>): ProductRecord => ({ type: 3, ...p });

describe('traffic text', () => {
  it.each([
    [200, '200 GB'],
    [1023, '1023 GB'],
    [1024, '1 TB'],
    [1536, '1.5 TB'],
    [5120, '5 TB'],
    [0, '0 GB'],
    [undefined, '0 GB'],
  ])('%j → %s', (gb, text) => expect(trafficText(gb)).toBe(text));
});

describe('plan prices', () => {
  it.each([
    ['discount below the fee', 18, 15, true, 15],
    ['no discount', 18, 0, false, 18],
    ['discount equal to the fee', 18, 18, false, 18],
    ['discount above the fee', 18, 20, false, 18],
    ['negative discount', 18, -1, false, 18],
  ])('%s', (_name, fee, discount, hasDiscount, price) => {
    const [card] = storeData([plan({ monthly_fee: fee, monthly_fee_discount: discount })], null, NOW).plans;
    expect({ hasDiscount: card.hasDiscount, price: card.price, orig: card.orig }).toEqual({ hasDiscount, price, orig: 18 });
  });

  it('writes prices without trailing zeros', () => {
    expect([priceText(15), priceText(9.9), priceText(0.1 + 0.2)]).toEqual(['¥15', '¥9.9', '¥0.3']);
  });
});

describe('tiers and plan order', () => {
  const products = [
    plan({ id: 'pro-b', name: 'Pro B', plan_level: 2, level_name: 'Pro', monthly_fee: 59 }),
    plan({ id: 'flex', name: 'Flex', plan_level: 1, level_name: 'Flex', monthly_fee: 10 }),
    plan({ id: 'pro-a', name: 'Pro A', plan_level: 2, level_name: 'Pro', monthly_fee: 39, monthly_fee_discount: 29 }),
    plan({ id: 'odd', name: '无名档', plan_level: 5, level_name: '', monthly_fee: 1 }),
    pack({ id: 'p', traffic: 100, monthly_fee: 10 }),
    { id: 'gift', type: 4, name: '其他' },
  ];
  const data = storeData(products, null, NOW);

  it('orders plans by level, then by the positive discount', () => {
    // Pro B has no discount (0) and so comes before Pro A's 29.
    expect(data.plans.map((p) => p.id)).toEqual(['flex', 'pro-b', 'pro-a', 'odd']);
  });

  it('builds one tier per level, named by its level name or else the plan name', () => {
    expect(data.tiers).toEqual([
      { key: '1', label: 'Flex', badge: TIER_BADGES.Flex },
      { key: '2', label: 'Pro', badge: TIER_BADGES.Pro },
      { key: '5', label: '无名档', badge: TIER_BADGES.Flex },
    ]);
    expect(data.defaultTierKey).toBe('1');
  });

  it('shows the four figures of a plan', () => {
    const [card] = storeData(
      [plan({ traffic: 1024, bandwidth: 50, tunnel_limit: 10, tunnel_peer_port_limit: 8, simple_desc: '首选' })],
      null,
      NOW,
    ).plans;
    expect([card.traffic, card.speed, card.tunnels, card.ports, card.blurb]).toEqual(['1 TB', '50 Mbps', '10 条', '8 个/隧道', '首选']);
  });

  it('reads a failed products call as nothing to show', () => {
    expect(storeData(null, null, NOW)).toMatchObject({ tiers: [], plans: [], packs: [], defaultTierKey: '' });
  });
});

describe('the current plan', () => {
  it.each([
    ['active plan', { plan_name: 'Pro 进阶版', expire_date: NOW + 23 * DAY }, { hasPlan: true, planName: 'Pro 进阶版', daysLeft: 23 }],
    ['expired plan, date kept', { plan_name: 'Pro 进阶版', expire_date: NOW - 3 * DAY }, { hasPlan: true, planName: 'Pro 进阶版', daysLeft: 0 }],
    ['no expiry date', { plan_name: 'Pro 进阶版', expire_date: 0 }, { hasPlan: false, planName: '', daysLeft: 0 }],
    ['no plan', null, { hasPlan: false, planName: '', daysLeft: 0 }],
  ])('%s', (_name, planInfo, expected) => {
    expect(currentPlan({ plan_info: planInfo }, NOW)).toEqual(expected);
  });

  it('marks only the plan whose name equals the user plan as current', () => {
    const data = storeData(
      [plan({ id: 1, name: 'Pro 进阶版' }), plan({ id: 2, name: 'Pro 进阶版 年付' })],
      { plan_info: { plan_name: 'Pro 进阶版', expire_date: NOW + DAY } },
      NOW,
    );
    expect(data.plans.map((p) => p.current)).toEqual([true, false]);
    expect(storeData([plan({ name: '' })], null, NOW).plans[0].current).toBe(false);
  });
});

describe('traffic packs', () => {
  it('orders by traffic and picks the lowest price per gigabyte', () => {
    const { packs } = storeData(
      [pack({ id: 'b', traffic: 500, monthly_fee: 30, tag: ['超值', '别的'] }), pack({ id: 'a', traffic: 100, monthly_fee: 10 })],
      null,
      NOW,
    );
    expect(packs.map((p) => [p.id, p.gbText, p.price, p.unitText, p.tag, p.best])).toEqual([
      ['a', '100 GB', 10, '约 ¥0.10 / GB', null, false],
      ['b', '500 GB', 30, '约 ¥0.06 / GB', '超值', true],
    ]);
  });

  it.each([
    ['a tie goes to the first in order', [pack({ id: 'x', traffic: 100, monthly_fee: 10 }), pack({ id: 'y', traffic: 200, monthly_fee: 20 })], 'x'],
    ['a pack without traffic is never best', [pack({ id: 'z', traffic: 0, monthly_fee: 1 }), pack({ id: 'y', traffic: 200, monthly_fee: 20 })], 'y'],
    ['no pack has traffic: none is best', [pack({ id: 'z', traffic: 0, monthly_fee: 1 })], null],
    ['the discount is the price when positive', [pack({ id: 'd', traffic: 100, monthly_fee: 30, monthly_fee_discount: 5 }), pack({ id: 'e', traffic: 100, monthly_fee: 8 })], 'd'],
  ])('%s', (_name, products, bestId) => {
    const best = storeData(products, null, NOW).packs.find((p) => p.best);
    expect(best?.id ?? null).toBe(bestId);
  });

  it('leaves the unit text empty without traffic', () => {
    expect(storeData([pack({ traffic: 0, monthly_fee: 5 })], null, NOW).packs[0].unitText).toBe('');
  });
});

describe('redeeming a card', () => {
  function deps(lookup: RedeemDeps['lookup'], redeem: RedeemDeps['redeem'] = vi.fn()) {
    const said: string[] = [];
    const d: RedeemDeps = {
      lookup: vi.fn(lookup),
      redeem: vi.fn(redeem),
      toast: {
        success: (t) => said.push(`ok:${t}`),
        error: (t) => said.push(`error:${t}`),
        warning: (t) => said.push(`warn:${t}`),
      },
    };
    return { d, said };
  }

  it('warns on an empty field without a request', async () => {
    const { d, said } = deps(async () => ({ code: 10000, msg: '', data: null }));
    expect(await lookUpCard('   ', d)).toBeNull();
    expect(d.lookup).not.toHaveBeenCalled();
    expect(said).toEqual(['warn:请输入兑换码']);
  });

  it.each([
    ['found', { code: 10000, msg: '', data: { card_type_name: 'Pro 30 天' } }, { card: 'NV-1', name: 'Pro 30 天' }, []],
    ['refused with a message', { code: 20004, msg: '该兑换码已被使用', data: null }, null, ['error:该兑换码已被使用']],
    ['refused without a message', { code: 20004, msg: '', data: null }, null, ['error:兑换码无效']],
  ])('look-up %s', async (_name, env, found, toasts) => {
    const { d, said } = deps(async () => env);
    expect(await lookUpCard(' NV-1 ', d)).toEqual(found);
    expect(d.lookup).toHaveBeenCalledWith('NV-1');
    expect(said).toEqual(toasts);
  });

  it('says the network failed when the look-up does not arrive', async () => {
    const { d, said } = deps(async () => Promise.reject(new Error('down')));
    expect(await lookUpCard('NV-1', d)).toBeNull();
    expect(said).toEqual(['error:网络异常，请稍后重试']);
  });

  it.each([
    ['granted', async () => ({ code: 10000, msg: '', data: null }), true, ['ok:兑换成功，权益已到账']],
    ['refused', async () => ({ code: 20011, msg: '流量包需在有效套餐期间使用', data: null }), false, ['error:流量包需在有效套餐期间使用']],
    ['refused without a message', async () => ({ code: 20011, msg: '', data: null }), false, ['error:兑换失败']],
    ['lost on the network', async () => Promise.reject(new Error('down')), false, ['error:网络异常，请稍后重试']],
  ])('redeem %s', async (_name, redeem, ok, toasts) => {
    const { d, said } = deps(async () => ({ code: 10000, msg: '', data: null }), redeem);
    expect(await redeemCard('NV-1', d)).toBe(ok);
    expect(said).toEqual(toasts);
  });

  it('asks with the name of what the card grants', () => {
    expect(confirmText('Pro 进阶版 30 天')).toBe('您确认要兑换「Pro 进阶版 30 天」吗？');
  });
});
