import type { ReactNode } from 'react';

export interface PageHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  crumb?: ReactNode;
  lead?: ReactNode;
  extra?: ReactNode;
}

export function PageHeader({ title, subtitle, crumb, lead, extra }: PageHeaderProps) {
  return (
    <header className="nv-page-header nv-drag">
      <div className="nv-page-header-main">
        {crumb ? <div className="nv-page-crumb">{crumb}</div> : null}
        <div className="nv-page-title-row">
          {lead ? <span className="nv-page-lead">{lead}</span> : null}
          <h1 className="nv-page-title">{title}</h1>
        </div>
        {subtitle ? <div className="nv-page-subtitle">{subtitle}</div> : null}
      </div>
      {extra ? <div className="nv-page-extra nv-no-drag">{extra}</div> : null}
    </header>
  );
}
