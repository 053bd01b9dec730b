import { Button, Input, Modal, Segmented } from 'antd';
import { useState } from 'react';
import { useLoaderData } from 'react-router-dom';
import { AccountTaskDialog, type AccountTaskKind } from '../../components/AccountTaskDialog';
import { Icon } from '../../components/Icon';
import { PageHeader } from '../../components/PageHeader';
import { api } from '../../lib/api';
import { toast } from '../../lib/toast';
import { revalidateRoutes } from '../../lib/wiring';
import { confirmText, lookUpCard, redeemCard, type FoundCard, type RedeemDeps } from './redeem';
import { priceText, type PackCard, type PlanCard, type StoreData } from './storeView';
import './store.css';

type Tab = 'plans' | 'packs';

const redeemDeps: RedeemDeps = {
  lookup: (card) => api.giftCardLookup(card),
  redeem: (card) => api.giftCardRedeem(card),
  toast,
};

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="nv-store-figure">
      <span className="nv-store-figure-label">{label}</span>
      <span className="nv-store-figure-value">{value}</span>
    </div>
  );
}

function PlanCardView({ plan, onOrder }: { plan: PlanCard; onOrder: () => void }) {
  return (
    <article className={`nv-store-card${plan.current ? ' is-current' : ''}`} aria-label={plan.name}>
      <div className="nv-store-card-head">
        <img src={plan.badge} alt="" width={20} height={20} />
        <h2 className="nv-store-card-name">{plan.name}</h2>
      </div>
      <div className="nv-store-price">
        <span className="nv-store-price-now">
          {priceText(plan.price)}
          <small>/月</small>
        </span>
        {plan.hasDiscount ? (
          <s className="nv-store-price-orig" aria-label={`原价 ${priceText(plan.orig)}`}>
            {priceText(plan.orig)}
          </s>
        ) : null}
      </div>
      {plan.blurb ? <p className="nv-store-blurb">{plan.blurb}</p> : null}
      <div className="nv-store-figures">
        <Figure label="流量" value={plan.traffic} />
        <Figure label="限速" value={plan.speed} />
        <Figure label="隧道" value={plan.tunnels} />
        <Figure label="端口" value={plan.ports} />
      </div>
      {plan.current ? (
        <Button block disabled>
          当前方案
        </Button>
      ) : (
        <Button block type="primary" onClick={onOrder}>
          订阅
          <Icon name="arrowUpRight" size={14} />
        </Button>
      )}
    </article>
  );
}

function PackCardView({ pack, onBuy }: { pack: PackCard; onBuy: () => void }) {
  return (
    <article className={`nv-store-card nv-store-pack${pack.best ? ' is-best' : ''}`} aria-label={`流量加油包 ${pack.gbText}`}>
      {pack.tag ? <span className={`nv-store-tag${pack.best ? ' is-best' : ''}`}>{pack.tag}</span> : null}
      <span className="nv-store-pack-label">流量加油包</span>
      <span className="nv-store-pack-gb">{pack.gbText}</span>
      <span className="nv-store-pack-unit">{pack.unitText}</span>
      <span className="nv-store-pack-note">
        <Icon name="check" size={14} />
        叠加到当前套餐 · 不过期
      </span>
      <div className="nv-store-pack-foot">
        <span className="nv-store-price-now">{priceText(pack.price)}</span>
        <Button type="primary" onClick={onBuy}>
          购买
          <Icon name="arrowUpRight" size={14} />
        </Button>
      </div>
    </article>
  );
}

function TicketIcon() {
  return (
    <svg width="40" height="40" viewBox="0 0 40 40" aria-hidden="true" className="nv-store-ticket">
      <rect width="40" height="40" rx="12" fill="var(--nv-blue-50)" />
      <path
        d="M10 15a2 2 0 0 1 2-2h16a2 2 0 0 1 2 2v2.5a2.5 2.5 0 0 0 0 5V25a2 2 0 0 1-2 2H12a2 2 0 0 1-2-2v-2.5a2.5 2.5 0 0 0 0-5z"
        fill="none"
        stroke="var(--nv-blue)"
        strokeWidth="1.8"
        strokeLinejoin="round"
      />
      <path d="M23 14v12" stroke="var(--nv-blue)" strokeWidth="1.6" strokeDasharray="2 2" />
    </svg>
  );
}

function RedeemBox() {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [found, setFound] = useState<FoundCard | null>(null);
  const [redeeming, setRedeeming] = useState(false);

  const activate = async () => {
    if (busy) return;
    setBusy(true);
    const card = await lookUpCard(text, redeemDeps);
    setBusy(false);
    if (card) setFound(card);
  };

  const confirm = async () => {
    if (!found || redeeming) return;
    setRedeeming(true);
    const ok = await redeemCard(found.card, redeemDeps);
    setRedeeming(false);
    setFound(null);
    if (ok) {
      setText('');
      void revalidateRoutes();
    }
  };

  return (
    <section className="nv-store-redeem" aria-labelledby="nv-redeem-title">
      <TicketIcon />
      <div className="nv-store-redeem-text">
        <h2 id="nv-redeem-title">兑换码 / 礼品卡</h2>
        <p>输入兑换码或礼品卡，激活后权益自动到账</p>
      </div>
      <Input
        className="nv-store-redeem-field"
        aria-label="兑换码"
        placeholder="输入兑换码"
        value={text}
        disabled={busy}
        onChange={(e) => setText(e.target.value)}
        onPressEnter={() => void activate()}
      />
      <Button type="primary" loading={busy} onClick={() => void activate()}>
        激活
      </Button>
      <Modal
        open={!!found}
        title="确认兑换"
        centered
        width={400}
        rootClassName="nv-blur-mask"
        okText="确认兑换"
        cancelText="取消"
        confirmLoading={redeeming}
        onOk={() => void confirm()}
        onCancel={() => !redeeming && setFound(null)}
      >
        <p className="nv-store-confirm">{found ? confirmText(found.name) : ''}</p>
      </Modal>
    </section>
  );
}

export function StorePage() {
  const data = useLoaderData() as StoreData;
  const [tab, setTab] = useState<Tab>('plans');
  const [tier, setTier] = useState(data.defaultTierKey);
  const [task, setTask] = useState<AccountTaskKind | null>(null);
  // A reload can drop the chosen tier; fall back to the first one.
  const chosen = data.tiers.some((t) => t.key === tier) ? tier : data.defaultTierKey;
  const plans = data.plans.filter((p) => p.tierKey === chosen);
  const { current } = data;

  return (
    <div className="nv-page nv-store">
      <PageHeader
        title="商店"
        extra={
          <Segmented<Tab>
            aria-label="商品类别"
            value={tab}
            onChange={setTab}
            options={[
              { label: '套餐订阅', value: 'plans' },
              { label: '流量包', value: 'packs' },
            ]}
          />
        }
      />
      <div className="nv-page-body nv-store-body">
        <div className="nv-store-bar">
          <span className="nv-store-current">
            {current.hasPlan ? (
              <>
                <i className="nv-store-dot" aria-hidden="true" />
                当前订阅 <b>{current.planName}</b> · 剩余 {current.daysLeft} 天
              </>
            ) : (
              '当前未订阅套餐'
            )}
          </span>
          {tab === 'plans' && data.tiers.length > 0 ? (
            <div className="nv-store-tiers" role="group" aria-label="套餐档位">
              {data.tiers.map((t) => (
                <button
                  key={t.key}
                  type="button"
                  className={`nv-store-tier${t.key === chosen ? ' is-active' : ''}`}
                  aria-pressed={t.key === chosen}
                  onClick={() => setTier(t.key)}
                >
                  <img src={t.badge} alt="" width={16} height={16} />
                  {t.label}
                </button>
              ))}
            </div>
          ) : null}
        </div>

        {tab === 'plans' ? (
          <div className="nv-store-grid">
            {plans.map((p) => (
              <PlanCardView key={p.id} plan={p} onOrder={() => setTask('order')} />
            ))}
          </div>
        ) : (
          <div className="nv-store-grid">
            {data.packs.map((p) => (
              <PackCardView key={p.id} pack={p} onBuy={() => setTask('traffic')} />
            ))}
          </div>
        )}

        <RedeemBox />
      </div>
      <AccountTaskDialog kind={task} onClose={() => setTask(null)} />
    </div>
  );
}
