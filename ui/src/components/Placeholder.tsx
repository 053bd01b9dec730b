import { PageHeader } from './PageHeader';

/** Frame of a console page whose screen is still to come. */
export function Placeholder({ title, subtitle }: { title: string; subtitle?: string }) {
  return (
    <div className="nv-page">
      <PageHeader title={title} subtitle={subtitle} />
      <div className="nv-page-body" />
    </div>
  );
}
