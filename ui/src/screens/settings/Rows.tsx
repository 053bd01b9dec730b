// The settings page's row kinds: a plain row, a row that is one button, a log store's row, a task row with its
// progress, and the section card holding them.
import { Button, Tooltip } from 'antd';
import { useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { Icon, type IconName } from '../../components/Icon';
import { formatBytes } from '../../lib/format';
import { createClickBurst } from './view';

function Ripple({ at }: { at: { x: number; y: number; key: number } | null }) {
  if (!at) return null;
  return <span key={at.key} className="nv-set-ripple" style={{ left: at.x, top: at.y }} aria-hidden="true" />;
}

function useRipple() {
  const [at, setAt] = useState<{ x: number; y: number; key: number } | null>(null);
  const spawn = (e: MouseEvent<HTMLElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    setAt({ x: e.clientX - box.left, y: e.clientY - box.top, key: Date.now() + Math.random() });
  };
  return [at, spawn] as const;
}

interface RowProps {
  icon: IconName;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  chevron?: boolean;
  danger?: boolean;
}

function RowBody({ icon, title, description, children, chevron, danger }: RowProps) {
  return (
    <>
      <span className={`nv-set-icon${danger ? ' is-danger' : ''}`}>
        <Icon name={icon} size={18} />
      </span>
      <span className="nv-set-text">
        <span className="nv-set-title">{title}</span>
        {description ? <span className="nv-set-desc">{description}</span> : null}
      </span>
      {children !== undefined ? <span className="nv-set-side">{children}</span> : null}
      {chevron ? <Icon name="chevR" size={16} className="nv-set-chev" /> : null}
    </>
  );
}

export function Row(props: RowProps) {
  return (
    <div className="nv-set-row">
      <RowBody {...props} />
    </div>
  );
}

export function ButtonRow({ onClick, ...props }: RowProps & { onClick: () => void }) {
  return (
    <button type="button" className={`nv-set-row is-button${props.danger ? ' is-danger' : ''}`} onClick={onClick}>
      <RowBody {...props} />
    </button>
  );
}

/** A log store: a click only ripples; five quick clicks open its folder. */
export function LogRow({
  title,
  description,
  bytes,
  tooltip,
  onBurst,
  onClear,
}: {
  title: string;
  description: string;
  bytes: number | null;
  tooltip: string;
  onBurst: () => void;
  onClear: () => void;
}) {
  const burst = useRef(createClickBurst());
  const [ripple, spawn] = useRipple();
  return (
    <div
      className="nv-set-row is-log"
      data-log-row={title}
      onClick={(e) => {
        spawn(e);
        if (burst.current(performance.now())) onBurst();
      }}
    >
      <Ripple at={ripple} />
      <RowBody icon="book" title={title} description={description}>
        <span className="nv-set-value nv-mono">{bytes === null ? '…' : formatBytes(bytes)}</span>
        <Tooltip title={tooltip}>
          <Button
            size="small"
            danger
            aria-label={tooltip}
            onClick={(e) => {
              e.stopPropagation();
              onClear();
            }}
          >
            清空
          </Button>
        </Tooltip>
      </RowBody>
    </div>
  );
}

/** A task started from its button: the description says where it stands, a bar shows its progress. */
export function TaskRow({
  icon,
  title,
  description,
  tone,
  percent,
  button,
  busy,
  onStart,
}: {
  icon: IconName;
  title: string;
  description: string;
  tone: 'normal' | 'done' | 'bad';
  percent: number | null;
  button: string;
  busy: boolean;
  onStart: () => void;
}) {
  return (
    <div className="nv-set-row is-task" data-task-row={title}>
      <RowBody
        icon={icon}
        title={title}
        description={
          <>
            <span className={`nv-set-task-state is-${tone}`} role="status">
              {description}
            </span>
            {percent !== null ? (
              <span className="nv-set-task-bar" role="progressbar" aria-label={title} aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
                <i style={{ width: `${percent}%` }} />
              </span>
            ) : null}
          </>
        }
      >
        <Button size="small" loading={busy} onClick={onStart}>
          {button}
        </Button>
      </RowBody>
    </div>
  );
}

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="nv-set-section" aria-label={title}>
      <h2 className="nv-set-section-title">{title}</h2>
      <div className="nv-set-card">{children}</div>
    </section>
  );
}
