import type { ReactNode } from 'react';
import { Icon } from '../../components/Icon';
import { Logo } from '../../components/Logo';
import { NAV_ITEMS } from './nav';

type NavItemSpec = (typeof NAV_ITEMS)[number];

export function NavButton({
  item,
  active,
  dot,
  onClick,
}: {
  item: NavItemSpec;
  active: boolean;
  dot?: boolean;
  onClick?: () => void;
}) {
  return (
    <button type="button" className={`nv-nav-item${active ? ' is-active' : ''}`} onClick={onClick}>
      <Icon name={item.icon} size={19} stroke={active ? 2 : 1.7} />
      <span>{item.text}</span>
      {dot ? <span className="nv-update-dot" title="有可用更新" /> : null}
    </button>
  );
}

/** The console's chrome: brand, side navigation and the content area. */
export function ConsoleFrame({ nav, footer, children }: { nav: ReactNode; footer: ReactNode; children: ReactNode }) {
  return (
    <div className="nv-console">
      <div className="nv-brand-strip nv-drag">
        <Logo size={20} />
        <span className="nv-brand-name">Norvane</span>
        <span className="nv-brand-divider" />
        <span className="nv-brand-sub">诺凡内网穿透</span>
      </div>
      <div className="nv-console-body">
        <aside className="nv-sidebar nv-drag">
          <div className="nv-side-brand">
            <Logo size={28} />
            <div>
              <div className="nv-side-brand-name">Norvane</div>
              <div className="nv-side-brand-sub">诺凡内网穿透</div>
            </div>
          </div>
          <nav className="nv-nav">{nav}</nav>
          <div className="nv-side-footer">{footer}</div>
        </aside>
        <main className="nv-content">
          <div className="nv-content-band nv-drag" />
          <div className="nv-content-scroll">{children}</div>
        </main>
      </div>
    </div>
  );
}

/**
 * The console before its account and first page are in: the page is served with it drawn,
 * and the router shows the same until its first loaders answer. A new window opens on the home page.
 */
export function ConsoleSkeleton() {
  return (
    <ConsoleFrame
      nav={NAV_ITEMS.filter((i) => !i.footer).map((i) => (
        <NavButton key={i.key} item={i} active={i.key === 'home'} />
      ))}
      footer={
        <>
          {NAV_ITEMS.filter((i) => i.footer).map((i) => (
            <NavButton key={i.key} item={i} active={false} />
          ))}
          <div className="nv-account-card is-skeleton" aria-hidden="true">
            <span className="nv-skel nv-skel-round" />
            <span className="nv-account-text">
              <span className="nv-skel nv-skel-line" />
              <span className="nv-skel nv-skel-line is-short" />
            </span>
          </div>
        </>
      }
    >
      <div className="nv-skel-page" aria-busy="true" aria-label="正在加载">
        <span className="nv-skel nv-skel-title" />
        <span className="nv-skel nv-skel-block" />
        <span className="nv-skel nv-skel-block is-tall" />
      </div>
    </ConsoleFrame>
  );
}
