import { Button, Tooltip } from 'antd';
import { useState } from 'react';
import { Icon } from '../../components/Icon';
import { SearchInput } from '../../components/SearchInput';
import { copyText, inDesktopShell, openUrl } from '../../lib/bridge';
import { portLocalView, type LocalServicePort } from '../../lib/localService';
import { toast } from '../../lib/toast';
import type { PortView } from '../../lib/views';
import { filterPorts, publicAddressAction } from './detailModel';

function PencilIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M4 20h4L19 9l-4-4L4 16z" />
      <path d="m13.5 6.5 4 4" />
    </svg>
  );
}

function openPublic(p: PortView) {
  const action = publicAddressAction(p);
  if (action.kind === 'open') {
    if (inDesktopShell) openUrl(action.url).catch(() => {});
    else window.open(action.url, '_blank', 'noopener,noreferrer');
  } else if (action.kind === 'copy') {
    copyText(action.text).then(
      () => toast.success('已复制公网地址'),
      () => {},
    );
  } else {
    toast.info('该映射暂无可用公网地址');
  }
}

/**
 * The port mappings with their live states and, while the tunnel runs, whether each local
 * service answers; a public address opens or copies, a row's pencil edits it.
 */
export function PortCard({
  ports,
  local,
  onAdd,
  onEdit,
}: {
  ports: PortView[];
  local: LocalServicePort[] | undefined;
  onAdd: () => void;
  onEdit: (p: PortView) => void;
}) {
  const [query, setQuery] = useState('');
  const kept = filterPorts(ports, query);
  const onlineCount = ports.filter((p) => p.online).length;
  return (
    <section className="nv-td-card nv-td-ports" aria-label="端口映射">
      <div className="nv-td-card-head">
        <h2 className="nv-td-card-title">端口映射</h2>
        <span className="nv-td-card-sub">
          {onlineCount} / {ports.length} 在线
        </span>
      </div>
      <div className="nv-td-toolbar">
        <SearchInput size="small" placeholder="搜索名称 / 端口…" label="搜索端口映射" value={query} onChange={setQuery} />
        <Button size="small" type="primary" icon={<Icon name="plus" size={14} />} onClick={onAdd}>
          添加映射
        </Button>
      </div>
      <div className="nv-td-table" role="table" aria-label="端口映射列表">
        <div className="nv-td-tr is-head" role="row">
          <span role="columnheader">名称 / 备注</span>
          <span role="columnheader">协议</span>
          <span role="columnheader">本地端口</span>
          <span role="columnheader">公网地址</span>
          <span role="columnheader" className="is-right">
            状态
          </span>
          <span role="columnheader" aria-label="操作" />
        </div>
        {kept.length === 0 ? (
          <div className="nv-td-table-empty">无匹配的端口映射</div>
        ) : (
          kept.map((p) => {
            const lv = portLocalView(p, local);
            return (
              <div key={String(p.id ?? p.name)} className="nv-td-tr" role="row">
                <span role="cell" className="nv-td-port-name" title={p.name || '未命名'}>
                  <span className={`nv-td-onoff${p.online ? ' is-on' : ''}`} aria-hidden="true" />
                  <span className="nv-td-port-label">
                    <span className="nv-td-ellipsis">{p.name || '未命名'}</span>
                    {lv.kind === 'up' || lv.kind === 'down' ? (
                      <span className={`nv-td-local is-${lv.kind}`}>{lv.label}</span>
                    ) : lv.kind === 'unprobed' ? (
                      <span className="nv-td-local" title="UDP 端口不检查本地服务">
                        {lv.label}
                      </span>
                    ) : null}
                  </span>
                </span>
                <span role="cell">
                  <span className={`nv-td-proto${p.proto === 'UDP' ? ' is-udp' : ''}`}>{p.proto}</span>
                </span>
                <span role="cell" className="nv-mono nv-td-ellipsis" title={p.local}>
                  {p.localPort ?? '—'}
                </span>
                <span role="cell" className="nv-td-ellipsis">
                  <Tooltip title={p.domain ? '点击打开' : '点击复制公网地址'}>
                    <button type="button" className="nv-td-remote nv-mono" onClick={() => openPublic(p)}>
                      {p.remote}
                    </button>
                  </Tooltip>
                </span>
                <span role="cell" className={`is-right nv-td-port-state${p.online ? ' is-on' : ''}`}>
                  {p.online ? '在线' : '离线'}
                </span>
                <span role="cell" className="is-right">
                  <button type="button" className="nv-td-icon-btn" title="编辑映射" aria-label={`编辑映射 ${p.name}`} onClick={() => onEdit(p)}>
                    <PencilIcon />
                  </button>
                </span>
                {lv.hint ? (
                  <span role="cell" className="nv-td-local-hint nv-td-ellipsis" title={lv.hint}>
                    {lv.hint}
                  </span>
                ) : null}
              </div>
            );
          })
        )}
      </div>
    </section>
  );
}
