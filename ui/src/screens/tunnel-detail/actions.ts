// The service operations of the detail page and its drawer, each with its
// toasts: the service's own message on refusal, a fixed text on failure.
import { api } from '../../lib/api';
import type { ServiceEnvelope } from '../../lib/http';
import { mutate } from '../../lib/mutate';
import { toast } from '../../lib/toast';
import { agentPresent, startTunnel, stopTunnel } from '../../lib/tunnels';

interface OpTexts {
  ok: string;
  fail: string;
  log: string;
}

const serviceOp = async (call: () => Promise<ServiceEnvelope<unknown>>, texts: OpTexts): Promise<boolean> =>
  (await mutate(call, texts.ok, texts.fail, texts.log)) === 'ok';

export const renameTunnel = (id: string, name: string) =>
  serviceOp(() => api.updateTunnel({ tun_id: id, tun_name: name }), { ok: '已重命名', fail: '重命名失败', log: 'tunnel rename failed' });

export const migrateTunnel = (id: string, nodeId: number | string) =>
  serviceOp(() => api.migrateTunnel({ tun_id: id, node_id: nodeId }), { ok: '已迁移节点', fail: '迁移失败', log: 'tunnel trans failed' });

export const repairTunnel = (id: string) =>
  serviceOp(() => api.syncTunnel(id), { ok: '修复成功', fail: '修复失败', log: 'tunnel sync failed' });

export const deleteTunnel = (id: string) =>
  serviceOp(() => api.deleteTunnel(id), { ok: '隧道已删除', fail: '删除失败', log: 'tunnel del failed' });

const errorText = (err: unknown): string => {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return '';
};

/**
 * Start (or restart) through the one start routine. Resolves to "fault" when the
 * agent itself is missing, so the page can show its fault dialog instead of a toast.
 */
export async function sendStart(id: string, restart: boolean): Promise<'ok' | 'fault' | 'failed'> {
  try {
    await startTunnel(id);
    toast.success(restart ? '已发送重启指令' : '已发送启动指令');
    return 'ok';
  } catch (err) {
    console.error('frpc_sync failed', err);
    const present = await agentPresent().then(
      (v) => v !== false,
      () => true,
    );
    if (!present) return 'fault';
    const head = restart ? '重启失败' : '启动失败';
    const text = errorText(err);
    toast.error(text ? `${head}：${text}` : head);
    return 'failed';
  }
}

export async function sendStop(id: string): Promise<void> {
  try {
    await stopTunnel(id);
    toast.success('已发送停止指令');
  } catch {
    toast.error('停止失败');
  }
}
