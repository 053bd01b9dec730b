import { Button } from 'antd';
import { openConsoleInBrowser } from '../../lib/dashboard';
import { formatGB } from '../../lib/format';
import { DASH_PATH_PLAN } from '../../lib/profile';
import { useConsole } from '../console/context';
import { ringTone, type HomeBudget, type HomePlan } from './model';
import { useCountUp } from './motion';

const RING = 66;
const STROKE = 8;

function BudgetRing({ pct, level }: { pct: number; level: HomeBudget['level'] }) {
  const shown = useCountUp(pct, 850, true);
  const r = (RING - STROKE) / 2;
  const length = 2 * Math.PI * r;
  const tone = ringTone(level);
  return (
    <div className="nv-home-ring" role="img" aria-label={`剩余流量 ${Math.round(pct)}%`}>
      <svg width={RING} height={RING} viewBox={`0 0 ${RING} ${RING}`} aria-hidden="true">
        <defs>
          <linearGradient id="nv-home-ring-blue" x1="0" y1="0" x2="1" y2="1">
            <stop offset="0" stopColor="#49c8f6" />
            <stop offset="1" stopColor="var(--nv-blue)" />
          </linearGradient>
        </defs>
        <circle cx={RING / 2} cy={RING / 2} r={r} className="nv-home-ring-track" strokeWidth={STROKE} />
        <circle
          cx={RING / 2}
          cy={RING / 2}
          r={r}
          className={`nv-home-ring-value is-${tone}`}
          strokeWidth={STROKE}
          strokeDasharray={length}
          strokeDashoffset={length * (1 - Math.min(100, Math.max(0, shown)) / 100)}
          transform={`rotate(-90 ${RING / 2} ${RING / 2})`}
        />
      </svg>
      <span className="nv-home-ring-text nv-mono" aria-hidden="true" data-tone={tone}>
        {Math.round(shown)}%
      </span>
    </div>
  );
}

export function PlanCards({ plan, budget }: { plan: HomePlan; budget: HomeBudget }) {
  const { openAccountTask } = useConsole();
  return (
    <div className="nv-home-side">
      <section className="nv-home-card nv-home-plan" aria-labelledby="nv-home-plan-title">
        <div className="nv-home-card-head">
          <h2 id="nv-home-plan-title">我的订阅</h2>
          <button
            type="button"
            className="nv-home-link-btn"
            onClick={() => void openConsoleInBrowser(DASH_PATH_PLAN, '已在浏览器中打开订阅详情')}
          >
            详情
          </button>
        </div>
        <div className="nv-home-plan-id">
          <img src={plan.badge} width={30} height={30} alt={plan.tier} />
          <div className="nv-home-plan-text">
            <div className="nv-home-plan-label">{plan.label}</div>
            <div className="nv-home-plan-expiry">{plan.expiryText}</div>
          </div>
        </div>
        <div className="nv-home-days" role="group" aria-label={`订阅有效期剩余 ${plan.daysLeft} 天`}>
          <span aria-hidden="true">订阅有效期剩余</span>
          <span className="nv-home-days-value" aria-hidden="true">
            <b className="nv-mono">{plan.daysLeft}</b> 天
          </span>
        </div>
        <Button type="primary" block onClick={() => openAccountTask('renew')}>
          续费
        </Button>
      </section>
      <section className="nv-home-card nv-home-budget" aria-labelledby="nv-home-budget-title">
        <div className="nv-home-card-head">
          <h2 id="nv-home-budget-title">流量预算</h2>
        </div>
        <div className="nv-home-budget-body">
          <BudgetRing pct={budget.pct} level={budget.level} />
          <div className="nv-home-budget-text">
            <div>
              剩余可用 <b className="nv-home-budget-remain nv-mono">{formatGB(budget.remain)}</b>
            </div>
            <div className="nv-home-budget-total">总计 {formatGB(budget.total)}</div>
          </div>
        </div>
        <Button block onClick={() => openAccountTask('traffic')}>
          流量包
        </Button>
      </section>
    </div>
  );
}
