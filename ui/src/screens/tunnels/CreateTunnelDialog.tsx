import { Form, Input } from 'antd';
import { useEffect, useState } from 'react';
import { DialogActions, DialogFrame } from '../../components/DialogFrame';
import { Icon } from '../../components/Icon';
import { SearchInput } from '../../components/SearchInput';
import { useDialogSubmit } from '../../components/useDialogRequest';
import { firstFailingEntry, PortEntries, tunnelNameError, usePortEntries, validatePortEntry } from '../../components/ports';
import '../../components/ports/ports.css';
import { TIER_BADGES } from '../../lib/account';
import { toast } from '../../lib/toast';
import { nodePing } from '../../lib/tunnels';
import { emptyNodesText, groupNodes, loadPercent, type NodeView } from '../../lib/views';
import {
  chosenNode,
  createBody,
  nodeChoiceDetail,
  submitCreate,
  type NodeChoice,
} from './createTunnel';

export interface CreateTunnelDialogProps {
  open: boolean;
  nodes: NodeView[];
  /** Node id → address for the latency probe; nodes without one show no latency. */
  nodeHosts?: Record<string, string>;
  hasActivePlan: boolean;
  hasVerifiedIdentity: boolean;
  onCreated: () => void;
  onRealNameNeeded: () => void;
  onClose: () => void;
}

const MAX_PORTS_HINT = 20;

function TierBadge({ tier }: { tier: NodeView['tier'] }) {
  return <img className="nv-tier-badge" src={TIER_BADGES[tier]} width={15} height={15} alt={tier} />;
}

/** Pings the listed nodes once per opening; each answer shows as it arrives. */
function useLatencies(open: boolean, nodes: NodeView[], hosts: Record<string, string>) {
  const [latency, setLatency] = useState<Record<string, number | null>>({});
  useEffect(() => {
    if (!open) return;
    let alive = true;
    setLatency({});
    for (const n of nodes) {
      const host = hosts[String(n.nodeID)];
      if (!n.online || !host) continue;
      nodePing(host).then(
        (ms) => alive && setLatency((cur) => ({ ...cur, [String(n.nodeID)]: typeof ms === 'number' ? ms : null })),
        () => alive && setLatency((cur) => ({ ...cur, [String(n.nodeID)]: null })),
      );
    }
    return () => {
      alive = false;
    };
  }, [open, nodes, hosts]);
  return latency;
}

export function CreateTunnelDialog(props: CreateTunnelDialogProps) {
  const { open, nodes, hasActivePlan, hasVerifiedIdentity, onCreated, onRealNameNeeded, onClose } = props;
  const hosts = props.nodeHosts ?? EMPTY_HOSTS;
  const [choice, setChoice] = useState<NodeChoice>('auto');
  const [query, setQuery] = useState('');
  const [name, setName] = useState('');
  const [nameError, setNameError] = useState<string | undefined>();
  const form = usePortEntries();
  const { entries, setErrors, setOpenKey, reset, clearDomains, loadDomains } = form;
  const request = useDialogSubmit(open, onCreated, onClose);
  const latency = useLatencies(open, nodes, hosts);

  useEffect(() => {
    if (!open) return;
    setChoice('auto');
    setQuery('');
    setName('');
    setNameError(undefined);
    reset();
    clearDomains();
    if (hasActivePlan && hasVerifiedIdentity) return loadDomains();
  }, [open, hasActivePlan, hasVerifiedIdentity, reset, clearDomains, loadDomains]);

  const node = chosenNode(nodes, choice);
  const groups = groupNodes(nodes, query);

  const submit = async () => {
    if (request.isBusy()) return;
    if (!hasActivePlan) {
      toast.warning('请先购买订阅后再创建隧道');
      return;
    }
    if (!hasVerifiedIdentity) {
      onRealNameNeeded();
      return;
    }
    const nErr = tunnelNameError(name);
    const errs = entries.map((e) => validatePortEntry(e, 'create', node));
    const failing = firstFailingEntry(errs);
    setNameError(nErr);
    setErrors(Object.fromEntries(entries.map((e, i) => [e.key, errs[i]])));
    if (nErr || failing >= 0) {
      if (failing >= 0) setOpenKey(entries[failing].key);
      toast.warning('请完善隧道名称与端口必填项');
      return;
    }
    const answer = await request.submit(() => submitCreate(createBody(name, choice, entries)), (o) => o === 'ok');
    if (answer?.value === 'realName' && answer.current) onRealNameNeeded();
  };

  const footer = (
    <>
      <span className="nv-create-choice">
        {choice === 'auto' ? (
          <>
            <Icon name="route" size={16} />
            自动分配最优节点
          </>
        ) : node ? (
          <>
            已选{'\u00a0'}
            <TierBadge tier={node.tier} />
            <b>{node.name}</b>
            {node.online ? <span className="nv-create-choice-sub">{nodeChoiceDetail(node)}</span> : null}
          </>
        ) : (
          '请选择接入节点'
        )}
      </span>
      <DialogActions busy={request.busy} okText="创建" onCancel={onClose} />
    </>
  );

  return (
    <DialogFrame open={open} width={944} title="创建隧道" onClose={onClose} onSubmit={submit} footer={footer} className="nv-create-dialog" initialFocus="#nv-create-name">
      <div className="nv-create-cols">
        <section className="nv-create-nodes" aria-labelledby="nv-create-nodes-h">
          <div className="nv-create-nodes-head">
            <h2 id="nv-create-nodes-h" className="nv-create-h">
              接入节点<span className="nv-required" aria-hidden="true">*</span>
            </h2>
            <SearchInput placeholder="搜索城市 / 节点…" label="搜索城市 / 节点" value={query} onChange={setQuery} />
          </div>
          <div className="nv-create-node-list">
            <button
              type="button"
              className={`nv-node-row is-auto${choice === 'auto' ? ' is-selected' : ''}`}
              aria-pressed={choice === 'auto'}
              onClick={() => setChoice('auto')}
            >
              <span className="nv-node-auto-icon">
                <Icon name="route" size={16} />
              </span>
              <span className="nv-node-main">
                <span className="nv-node-name">自动分配</span>
                <span className="nv-node-sub">按负载与在线择优</span>
              </span>
            </button>
            {groups.length === 0 ? <div className="nv-node-empty">{emptyNodesText(nodes)}</div> : null}
            {groups.map((g) => (
              <div key={g.area} className="nv-node-group" role="group" aria-label={g.area}>
                <div className="nv-node-group-head">
                  {g.area}
                  <span>{g.nodes.length} 个</span>
                </div>
                {g.nodes.map((n) => (
                  <NodeRow
                    key={String(n.nodeID)}
                    node={n}
                    selected={choice === String(n.nodeID)}
                    latency={latency[String(n.nodeID)]}
                    onPick={() => setChoice(String(n.nodeID))}
                  />
                ))}
              </div>
            ))}
          </div>
        </section>
        <section className="nv-create-form">
          <Form layout="vertical" component={false} requiredMark={false}>
            <Form.Item
              label={
                <>
                  隧道名称<span className="nv-required" aria-hidden="true">*</span>
                </>
              }
              htmlFor="nv-create-name"
              validateStatus={nameError ? 'error' : undefined}
              help={nameError}
              className="nv-port-item"
            >
              <Input
                id="nv-create-name"
                value={name}
                placeholder="如 homelab"
                onChange={(e) => {
                  setName(e.target.value);
                  if (nameError) setNameError(undefined);
                }}
              />
            </Form.Item>
          </Form>
          <h2 className="nv-create-h nv-create-ports-h">
            端口映射<span className="nv-required" aria-hidden="true">*</span>
          </h2>
          <PortEntries mode="create" {...form.list} udpDisabled={!!node?.disabledUdp} />
          <button type="button" className="nv-port-add" onClick={form.add}>
            <Icon name="plus" size={16} />
            添加新端口 {`（${entries.length} / ${MAX_PORTS_HINT}）`}
          </button>
        </section>
      </div>
    </DialogFrame>
  );
}

const EMPTY_HOSTS: Record<string, string> = {};

function NodeRow({ node: n, selected, latency, onPick }: { node: NodeView; selected: boolean; latency: number | null | undefined; onPick: () => void }) {
  const pct = n.online && n.load !== null ? loadPercent(n.load) : null;
  return (
    <button
      type="button"
      className={`nv-node-row${selected ? ' is-selected' : ''}${n.online ? '' : ' is-offline'}`}
      aria-pressed={selected}
      disabled={!n.online}
      onClick={onPick}
    >
      <TierBadge tier={n.tier} />
      <span className="nv-node-main">
        <span className="nv-node-name">{n.name}</span>
        <span className="nv-node-sub">
          {n.online ? `${n.onlineCount} 在线` : '离线'}
          {n.online && typeof latency === 'number' ? <span className="nv-node-ping"> · {latency} ms</span> : null}
        </span>
      </span>
      {pct !== null ? (
        <span className={`nv-load${n.load! > 0.7 ? ' is-warn' : ''}`} title={`负载 ${pct}%`}>
          <span className="nv-load-bar">
            <span style={{ width: `${pct}%` }} />
          </span>
          <span className="nv-load-pct">{pct}%</span>
        </span>
      ) : null}
    </button>
  );
}
