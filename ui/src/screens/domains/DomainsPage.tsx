import { Button } from 'antd';
import { useMemo, useState } from 'react';
import { useLoaderData } from 'react-router-dom';
import { Icon } from '../../components/Icon';
import { PageHeader } from '../../components/PageHeader';
import { SearchInput } from '../../components/SearchInput';
import { formatDateTime } from '../../lib/format';
import { toast } from '../../lib/toast';
import { revalidateRoutes } from '../../lib/wiring';
import { AddDomainDialog, DeleteDomainDialog, TxtRecordDialog } from './DomainDialogs';
import { domainsFooter, domainsSubtitle, filterDomains, type DomainRow } from './domainsView';
import type { DomainsData } from './loader';
import './domains.css';

// The target stays after closing so a closing dialog keeps its text while it fades out.
interface OpenDialog {
  kind: 'add' | 'txt' | 'delete' | null;
  domain: DomainRow | null;
}

function EmptyPicture() {
  return (
    <svg width="148" height="96" viewBox="0 0 148 96" aria-hidden="true" className="nv-domain-empty-picture">
      <path d="M44 48h60" stroke="var(--nv-line-2)" strokeWidth="2" strokeDasharray="4 4" />
      <circle cx="74" cy="48" r="7" fill="var(--nv-blue)" />
      <circle cx="74" cy="48" r="12" fill="none" stroke="var(--nv-blue-100)" strokeWidth="2" />
      <g transform="translate(10 22)">
        <circle cx="26" cy="26" r="24" fill="var(--nv-blue-50)" stroke="var(--nv-blue)" strokeWidth="1.8" />
        <ellipse cx="26" cy="26" rx="10" ry="24" fill="none" stroke="var(--nv-blue)" strokeWidth="1.5" />
        <path d="M3 18h46M3 34h46" stroke="var(--nv-blue)" strokeWidth="1.5" />
      </g>
      <path
        d="M106 62h26a12 12 0 0 0 0-24 16 16 0 0 0-30-4 12 12 0 0 0 4 28z"
        fill="var(--nv-card)"
        stroke="var(--nv-cyan)"
        strokeWidth="1.8"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function DomainsPage() {
  const { rows } = useLoaderData() as DomainsData;
  const [query, setQuery] = useState('');
  const [dialog, setDialog] = useState<OpenDialog>({ kind: null, domain: null });
  const [refreshing, setRefreshing] = useState(false);
  const kept = useMemo(() => filterDomains(rows, query), [rows, query]);

  const close = () => setDialog((d) => ({ ...d, kind: null }));
  const reload = () => void revalidateRoutes();
  const refresh = async () => {
    if (refreshing) return;
    setRefreshing(true);
    const loaded = await revalidateRoutes();
    setRefreshing(false);
    if (loaded) toast.success('已刷新');
  };
  const openAdd = () => setDialog({ kind: 'add', domain: null });

  return (
    <div className="nv-page nv-domains">
      <PageHeader title="域名管理" subtitle={domainsSubtitle(rows.length)} />
      <div className="nv-page-body nv-domains-body">
        <div className="nv-domains-toolbar">
          <SearchInput className="nv-domains-search" placeholder="搜索根域名 / 备注…" label="搜索根域名 / 备注" value={query} onChange={setQuery} />
          <span className="nv-domains-spacer" />
          <Button icon={<Icon name="refresh" size={15} />} loading={refreshing} onClick={refresh}>
            刷新
          </Button>
          <Button type="primary" icon={<Icon name="plus" size={15} />} onClick={openAdd}>
            添加域名
          </Button>
        </div>

        <div className="nv-domains-panel">
          <table className="nv-domains-table">
            <thead>
              <tr>
                <th scope="col">根域名</th>
                <th scope="col">域名备注</th>
                <th scope="col">创建时间</th>
                <th scope="col" className="is-actions">
                  操作
                </th>
              </tr>
            </thead>
            {rows.length > 0 ? (
              <tbody>
                {kept.map((d) => (
                  <tr key={String(d.id)}>
                    <td className="nv-mono nv-domains-name">{d.domain}</td>
                    <td>{d.note ? d.note : <span className="nv-domains-dim">—</span>}</td>
                    <td className="nv-domains-time">{formatDateTime(d.createdTime)}</td>
                    <td className="is-actions">
                      {d.isSystem ? (
                        <Button size="small" onClick={() => setDialog({ kind: 'txt', domain: d })}>
                          验证 DNS
                        </Button>
                      ) : (
                        <Button size="small" onClick={() => setDialog({ kind: 'delete', domain: d })}>
                          删除
                        </Button>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            ) : null}
          </table>
          {rows.length === 0 ? (
            <div className="nv-domains-empty">
              <EmptyPicture />
              <h2 className="nv-domains-empty-title">添加你的第一个域名</h2>
              <p className="nv-domains-empty-text">
                添加已 ICP 备案的根域名并验证所有权后，即可把它用于 HTTP/HTTPS 端口的公网子域名访问。
              </p>
              <Button type="primary" icon={<Icon name="plus" size={15} />} onClick={openAdd}>
                添加域名
              </Button>
            </div>
          ) : null}
        </div>
        <div className="nv-domains-footer" aria-live="polite">
          {domainsFooter(kept.length, rows.length, query)}
        </div>
      </div>

      <AddDomainDialog open={dialog.kind === 'add'} onClose={close} onDone={reload} />
      <TxtRecordDialog open={dialog.kind === 'txt'} domain={dialog.domain} onClose={close} onDone={reload} />
      <DeleteDomainDialog open={dialog.kind === 'delete'} domain={dialog.domain} onClose={close} onDone={reload} />
    </div>
  );
}
