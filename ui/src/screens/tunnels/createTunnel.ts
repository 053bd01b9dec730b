// The creation dialog's rules outside rendering: the footer's choice line, the request body and the handling of the answer.
import { api } from '../../lib/api';
import { CODE_SUCCESS } from '../../lib/profile';
import { toast } from '../../lib/toast';
import { loadPercent, type NodeView } from '../../lib/views';
import { isRealNameRefusal, toPortRelation, type PortEntry } from '../../components/ports';

export type NodeChoice = 'auto' | string;

export function chosenNode(nodes: NodeView[], choice: NodeChoice): NodeView | null {
  if (choice === 'auto') return null;
  return nodes.find((n) => String(n.nodeID) === choice) ?? null;
}

/** The footer's details of a chosen node: online count and, when known, its load. */
export function nodeChoiceDetail(n: NodeView): string {
  if (!n.online) return '';
  const load = n.load === null ? '' : ` · 负载 ${loadPercent(n.load)}%`;
  return `${n.onlineCount} 在线${load}`;
}

export function createBody(name: string, choice: NodeChoice, entries: PortEntry[]): Record<string, unknown> {
  const body: Record<string, unknown> = { tunnel_name: name.trim() };
  if (choice !== 'auto') body.node_id = Number(choice);
  body.port_relation = toPortRelation(entries);
  return body;
}

export type CreateOutcome = 'ok' | 'realName' | 'refused' | 'failed';

export async function submitCreate(body: Record<string, unknown>): Promise<CreateOutcome> {
  try {
    const env = await api.createTunnel(body);
    if (env && env.code === CODE_SUCCESS) {
      toast.success('隧道创建成功');
      return 'ok';
    }
    const msg = env && typeof env.msg === 'string' ? env.msg : '';
    if (isRealNameRefusal(msg)) return 'realName';
    toast.error(msg || '创建失败');
    return 'refused';
  } catch (err) {
    console.error('tunnel add failed', err);
    toast.error('创建失败');
    return 'failed';
  }
}
