// The service calls of the port forms: each shows the outcome as a toast and
// answers whether it succeeded, so a refused form stays open with what was typed.
import { api } from '../../lib/api';
import { bridge, inDesktopShell } from '../../lib/bridge';
import { unwrapData } from '../../lib/http';
import { mutate } from '../../lib/mutate';
import { domainOptions, type DomainOption } from './portForm';

export const addPorts = (tunnelId: string, portRelation: unknown[]) =>
  mutate(() => api.addPort({ tunnel_id: tunnelId, port_relation: portRelation }), '端口已添加', '操作失败', 'port mutate failed');

export const changePort = (body: Record<string, unknown>) =>
  mutate(() => api.changePort(body), '端口已修改', '操作失败', 'port mutate failed');

export const deletePort = (id: number | string) =>
  mutate(() => api.deletePort(id), '端口已删除', '删除失败', 'port delete failed');

const PREVIEW_DOMAINS = [
  { id: 1, domain: 'demo.norvane.cn', note: '系统域名' },
  { id: 2, domain: 'myhome.cn', note: '' },
];

/** The domain choices; an empty list when the call fails. */
export async function loadDomainOptions(): Promise<DomainOption[]> {
  if (!inDesktopShell) return domainOptions(PREVIEW_DOMAINS);
  return domainOptions((await unwrapData(api.domainList())) ?? []);
}

export const CERT_FILTERS = [
  { name: '证书 / 密钥', extensions: ['crt', 'pem', 'cer', 'key'] },
  { name: '全部文件', extensions: ['*'] },
];

/** The shell's file-open dialog for one certificate or key file; null when cancelled or failed. */
export async function pickCertFile(): Promise<string | null> {
  const b = bridge();
  if (!b) return null;
  try {
    const picked = await b.dialog.open({ multiple: false, directory: false, filters: CERT_FILTERS });
    return typeof picked === 'string' && picked ? picked : null;
  } catch {
    return null;
  }
}
