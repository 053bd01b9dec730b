import { Input } from 'antd';
import { useEffect, useState } from 'react';
import { DialogActions, DialogFrame } from '../../components/DialogFrame';
import { GateDialog } from '../../components/GateDialog';
import { tunnelNameError } from '../../components/ports';
import { useDialogRequest, useDialogSubmit } from '../../components/useDialogRequest';
import { Icon } from '../../components/Icon';
import { SearchInput } from '../../components/SearchInput';
import { api } from '../../lib/api';
import { unwrapData } from '../../lib/http';
import { SAMPLE_NODES } from '../../lib/sample';
import { inDesktopShell } from '../../lib/bridge';
import type { NodeGroup } from '../../lib/types';
import { emptyNodesText, groupNodes, loadPercent, toNodeViews, type NodeView } from '../../lib/views';
import { deleteTunnel, migrateTunnel, renameTunnel } from './actions';

// ---- restart and repair confirmations --------------------------------------------

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  body: string;
  okText: string;
  /** Runs with the spinner; the dialog closes after it, whatever the answer. */
  onOk: () => Promise<unknown>;
  onClose: () => void;
  /** Close first, then act (the restart): no spinner wait. */
  closeFirst?: boolean;
}

export function ConfirmDialog({ open, title, body, okText, onOk, onClose, closeFirst }: ConfirmDialogProps) {
  const { busy, run } = useDialogRequest(open);
  const ok = async () => {
    if (closeFirst) {
      onClose();
      void onOk();
      return;
    }
    if ((await run(onOk))?.current) onClose();
  };
  return (
    <DialogFrame
      open={open}
      width={384}
      title={title}
      onClose={onClose}
      footer={<DialogActions busy={busy} okText={okText} onCancel={onClose} onOk={() => void ok()} />}
    >
      <p className="nv-td-dlg-text">{body}</p>
    </DialogFrame>
  );
}

// ---- rename -------------------------------------------------------------------------

export function RenameDialog({
  open,
  tunnelId,
  name,
  onDone,
  onClose,
}: {
  open: boolean;
  tunnelId: string;
  name: string;
  onDone: () => void;
  onClose: () => void;
}) {
  const [value, setValue] = useState(name);
  const [error, setError] = useState<string | null>(null);
  const { busy, submit: send } = useDialogSubmit(open, onDone, onClose);

  // Refilled only on a fresh opening, so a refused rename keeps the typed name.
  useEffect(() => {
    if (open) {
      setValue(name);
      setError(null);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const submit = async () => {
    const problem = tunnelNameError(value, '请填写名称');
    if (problem) {
      setError(problem);
      return;
    }
    await send(() => renameTunnel(tunnelId, value.trim()));
  };

  return (
    <DialogFrame
      open={open}
      width={440}
      title="隧道改名"
      onClose={onClose}
      onSubmit={() => void submit()}
      footer={<DialogActions busy={busy} onCancel={onClose} />}
    >
      <label className="nv-td-field">
        <span className="nv-td-field-label">
          隧道名称<i aria-hidden="true">*</i>
        </span>
        <Input
          autoFocus
          value={value}
          placeholder="隧道名称"
          status={error ? 'error' : undefined}
          aria-required="true"
          aria-invalid={!!error}
          onChange={(e) => {
            setValue(e.target.value);
            setError(null);
          }}
        />
      </label>
      <div className={`nv-td-field-hint${error ? ' is-error' : ''}`} role={error ? 'alert' : undefined}>
        {error ?? '公网地址与端口映射不受影响，仅修改显示名称。最多 12 字。'}
      </div>
    </DialogFrame>
  );
}

// ---- migrate ------------------------------------------------------------------------

function NodeRow({
  node,
  current,
  chosen,
  onChoose,
}: {
  node: NodeView;
  current: boolean;
  chosen: boolean;
  onChoose: () => void;
}) {
  const disabled = !node.online || current;
  const pct = loadPercent(node.load);
  return (
    <button
      type="button"
      role="radio"
      aria-checked={chosen}
      aria-disabled={disabled}
      className={`nv-td-node${chosen ? ' is-chosen' : ''}${disabled ? ' is-disabled' : ''}`}
      onClick={() => {
        if (!disabled) onChoose();
      }}
    >
      <span className="nv-td-radio" aria-hidden="true" />
      <span className={`nv-td-tier is-${node.tier.toLowerCase()}`}>{node.tier}</span>
      <span className="nv-td-node-name">{node.name}</span>
      <span className="nv-td-node-side">
        {!node.online ? (
          <span className="nv-td-tag">离线</span>
        ) : current ? (
          <span className="nv-td-tag is-current">当前</span>
        ) : (
          <>
            <span>{node.onlineCount} 在线</span>
            <span className={`nv-td-load${pct > 70 ? ' is-warn' : ''}`} title={`负载 ${pct}%`}>
              <i style={{ width: `${pct}%` }} />
            </span>
          </>
        )}
      </span>
    </button>
  );
}

export function MigrateDialog({
  open,
  tunnelId,
  currentNode,
  onDone,
  onClose,
}: {
  open: boolean;
  tunnelId: string;
  currentNode: string;
  onDone: () => void;
  onClose: () => void;
}) {
  const [nodes, setNodes] = useState<NodeView[]>([]);
  const [loading, setLoading] = useState(false);
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<NodeView | null>(null);
  const { busy, submit: send } = useDialogSubmit(open, onDone, onClose);

  useEffect(() => {
    if (!open) return;
    let alive = true;
    setChosen(null);
    setQuery('');
    setLoading(true);
    const load = inDesktopShell ? unwrapData(api.nodesAble()) : Promise.resolve(SAMPLE_NODES as unknown[]);
    load.then((groups) => {
      if (!alive) return;
      setNodes(toNodeViews(groups as NodeGroup[] | null));
      setLoading(false);
    });
    return () => {
      alive = false;
    };
  }, [open]);

  const groups = groupNodes(nodes, query);
  const submit = async () => {
    if (!chosen) return;
    await send(() => migrateTunnel(tunnelId, chosen.nodeID));
  };

  return (
    <DialogFrame
      open={open}
      width={520}
      className="nv-td-dialog"
      title="迁移节点"
      subtitle="迁移后隧道将在新节点上重建，公网入口（远程端口）可能变化。"
      onClose={onClose}
      footer={
        <>
          <span className="nv-dlg-footer-note">
            {chosen ? (
              <>
                迁移到 <b>{chosen.name}</b>
              </>
            ) : (
              '请选择目标节点'
            )}
          </span>
          <DialogActions busy={busy} okText="确认迁移" disabled={!chosen} onCancel={onClose} onOk={() => void submit()} />
        </>
      }
    >
      <SearchInput placeholder="搜索城市 / 节点…" label="搜索节点" value={query} onChange={setQuery} />
      <div className="nv-td-nodes" role="radiogroup" aria-label="目标节点">
        {loading ? (
          <div className="nv-td-nodes-empty">
            <Icon name="spinner" size={20} />
          </div>
        ) : groups.length === 0 ? (
          <div className="nv-td-nodes-empty">{emptyNodesText(nodes)}</div>
        ) : (
          groups.map((g) => (
            <div key={g.area} className="nv-td-node-group">
              <div className="nv-td-node-group-head">
                {g.area}
                <span>{g.nodes.length} 个</span>
              </div>
              {g.nodes.map((n) => (
                <NodeRow
                  key={String(n.nodeID)}
                  node={n}
                  current={n.name === currentNode}
                  chosen={chosen?.nodeID === n.nodeID}
                  onChoose={() => setChosen(n)}
                />
              ))}
            </div>
          ))
        )}
      </div>
    </DialogFrame>
  );
}

// ---- delete -------------------------------------------------------------------------

export function DeleteDialog({
  open,
  tunnelId,
  name,
  portCount,
  onDeleted,
  onClose,
}: {
  open: boolean;
  tunnelId: string;
  name: string;
  portCount: number;
  onDeleted: () => void;
  onClose: () => void;
}) {
  // The tunnel is gone whichever opening asked: the page leaves in any case.
  const { busy, submit } = useDialogSubmit(open, onDeleted, onClose);
  return (
    <DialogFrame
      open={open}
      width={384}
      title={`删除隧道“${name}”？`}
      onClose={onClose}
      footer={<DialogActions busy={busy} okText="删除" danger onCancel={onClose} onOk={() => void submit(() => deleteTunnel(tunnelId))} />}
    >
      <p className="nv-td-dlg-text">
        隧道及其 <b>{portCount} 条端口映射</b>将被一并删除，此操作无法恢复。
      </p>
    </DialogFrame>
  );
}

// ---- agent fault --------------------------------------------------------------------

export function AgentFaultDialog({ open, onRetry, onClose }: { open: boolean; onRetry: () => void; onClose: () => void }) {
  return (
    <GateDialog
      open={open}
      emoji="😢"
      title="核心组件无法运行"
      description="运行所需的 frpc 组件未能启动，通常是被安全软件（杀毒 / 防护）拦截、隔离或删除。请将 Norvane 加入安全软件白名单后，重新安装或修复本程序，再重试启动。"
      closeText="我知道了"
      primaryText="重试启动"
      onPrimary={() => {
        onClose();
        onRetry();
      }}
      onClose={onClose}
    />
  );
}
