// Port form rules shared by the creation dialog and the port dialog: entry
// defaults, field checks, and the conversion into the service's `port_relation`.

export type Protocol = 'tcp' | 'udp' | 'http' | 'https';
export const PROTOCOLS: readonly Protocol[] = ['tcp', 'udp', 'http', 'https'];

export interface PortEntry {
  /** Local key of the card; never sent. */
  key: string;
  protocol: Protocol;
  local_ip: string;
  local_port: string;
  remote_port: string;
  remark: string;
  originProtocol: 'http' | 'https';
  sub_domain: string;
  domain_id: number | null;
  http_user: string;
  http_pass: string;
  crt_path: string;
  key_path: string;
}

export type EntryField = Exclude<keyof PortEntry, 'key'>;
export type EntryErrors = Partial<Record<EntryField, string>>;

let nextKey = 1;

export function newPortEntry(): PortEntry {
  return {
    key: `p${nextKey++}`,
    protocol: 'tcp',
    local_ip: '127.0.0.1',
    local_port: '',
    remote_port: '',
    remark: '',
    originProtocol: 'http',
    sub_domain: '',
    domain_id: null,
    http_user: '',
    http_pass: '',
    crt_path: '',
    key_path: '',
  };
}

export const SUB_DOMAIN_PATTERN = /^([a-zA-Z0-9]([a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?\.)*[a-zA-Z0-9]([a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?$/;
export const LOCAL_IP_PATTERN = /^((\d|[1-9]\d|1\d\d|2[0-4]\d|25[0-5])\.){3}(\d|[1-9]\d|1\d\d|2[0-4]\d|25[0-5])$/;

export const TUNNEL_NAME_MAX = 12;
export const HTTP_AUTH_MAX = 12;
export const REMARK_MAX = 16;

/** Length in characters, not UTF-16 units, so one emoji counts once. */
export const charCount = (s: string) => [...s].length;

const isHttpLike = (p: Protocol) => p === 'http' || p === 'https';
const isNumberText = (s: string) => s.trim() !== '' && Number.isFinite(Number(s.trim()));

/** Empty passes; otherwise the number value must lie in 1..65535. */
export function portRangeError(value: string): string | undefined {
  if (value.trim() === '') return undefined;
  const n = Number(value.trim());
  return Number.isFinite(n) && n >= 1 && n <= 65535 ? undefined : '端口需在 1-65535';
}

/** An integer from 1 to 65535 written in plain digits. */
export function isStrictPort(value: string): boolean {
  const s = value.trim();
  if (!/^\d+$/.test(s)) return false;
  const n = Number(s);
  return n >= 1 && n <= 65535;
}

/** The node whose range the remote port must fall in; null for "auto". */
export interface NodeRange {
  startPort: number | undefined;
  endPort: number | undefined;
}

export type FormMode = 'create' | 'add';

/** Every failing field of one entry, with the message shown under it. */
export function validatePortEntry(e: PortEntry, mode: FormMode, node: NodeRange | null = null): EntryErrors {
  const err: EntryErrors = {};
  if (e.local_ip.trim() === '') err.local_ip = '请填本地 IP';
  else if (!LOCAL_IP_PATTERN.test(e.local_ip.trim())) err.local_ip = 'IP 格式不正确，如 127.0.0.1';
  if (e.local_port.trim() === '') err.local_port = '请填本地端口';
  else err.local_port = portRangeError(e.local_port);
  if (isHttpLike(e.protocol)) {
    if (e.sub_domain.trim() === '') err.sub_domain = '请填写子域名';
    else if (!SUB_DOMAIN_PATTERN.test(e.sub_domain.trim())) err.sub_domain = '子域名格式不正确';
    if (e.domain_id === null) err.domain_id = '请选择顶级域名';
    if (charCount(e.http_user) > HTTP_AUTH_MAX) err.http_user = '最多 12 字';
    if (charCount(e.http_pass) > HTTP_AUTH_MAX) err.http_pass = '最多 12 字';
    if (e.protocol === 'https' && e.originProtocol === 'http') {
      if (e.crt_path.trim() === '') err.crt_path = '请输入证书路径';
      if (e.key_path.trim() === '') err.key_path = '请输入密钥路径';
    }
  } else if (mode === 'add') {
    err.remote_port = portRangeError(e.remote_port);
  } else {
    err.remote_port = createRemotePortError(e.remote_port, node);
  }
  if (charCount(e.remark) > REMARK_MAX) err.remark = '最多 16 字';
  for (const k of Object.keys(err) as EntryField[]) if (err[k] === undefined) delete err[k];
  return err;
}

function createRemotePortError(value: string, node: NodeRange | null): string | undefined {
  if (value.trim() === '') return undefined;
  if (!isNumberText(value)) return '远程端口需为数字';
  if (node && node.startPort !== undefined && node.endPort !== undefined) {
    const n = Number(value.trim());
    if (n < node.startPort || n > node.endPort) return `需在 ${node.startPort}-${node.endPort}`;
  }
  return undefined;
}

/** The tunnel-name rule of creation and rename alike, on the trimmed name that is sent. */
export function tunnelNameError(name: string, emptyText = '请填写隧道名称'): string | undefined {
  const sent = name.trim();
  if (sent === '') return emptyText;
  if (charCount(sent) > TUNNEL_NAME_MAX) return '最多 12 字';
  return undefined;
}

/** The index of the first entry with a failing field, or -1. */
export function firstFailingEntry(errors: EntryErrors[]): number {
  return errors.findIndex((e) => Object.keys(e).length > 0);
}

export type PortRelation = Record<string, string | number>;

/** One `port_relation` object per entry; fields that do not belong to the protocol are never sent. */
export function toPortRelation(entries: Partial<PortEntry>[]): PortRelation[] {
  return entries.map((e) => {
    const protocol = (e.protocol || 'tcp').toLowerCase();
    const out: PortRelation = {
      protocol,
      // Checked trimmed, so sent trimmed: the agent would take the spaces as part of the address.
      local_ip: e.local_ip === undefined || e.local_ip === null ? '127.0.0.1' : String(e.local_ip).trim(),
      local_port: Number(e.local_port),
    };
    if (protocol === 'http' || protocol === 'https') {
      const sub = (e.sub_domain ?? '').trim();
      if (sub) out.sub_domain = sub;
      if (e.domain_id !== undefined && e.domain_id !== null) out.domain_id = Number(e.domain_id);
      if (e.http_user) out.http_user = e.http_user;
      if (e.http_pass) out.http_pass = e.http_pass;
      if (protocol === 'https' && (e.originProtocol ?? 'http') === 'http') {
        if (e.crt_path) out.crt_path = e.crt_path;
        if (e.key_path) out.key_path = e.key_path;
      }
    } else if (protocol === 'tcp' || protocol === 'udp') {
      const rp = (e.remote_port ?? '').trim();
      if (isNumberText(rp)) out.remote_port = Number(rp);
    }
    if (e.remark) out.remark = e.remark;
    return out;
  });
}

/** The card's summary: address, and " · remark" when one is entered. */
export function entrySummary(e: PortEntry): string {
  const ip = e.local_ip.trim() || '127.0.0.1';
  const addr = e.local_port.trim() ? `${ip}:${e.local_port.trim()}` : ip;
  return e.remark ? `${addr} · ${e.remark}` : addr;
}

// ---- domains ----

export interface DomainRecord {
  id: number | string;
  domain?: string;
  note?: string;
}

export interface DomainOption {
  value: number;
  label: string;
}

export function domainOptions(list: unknown): DomainOption[] {
  if (!Array.isArray(list)) return [];
  return (list as DomainRecord[])
    .filter((d) => d && d.id !== undefined && d.id !== null)
    .map((d) => ({
      value: Number(d.id),
      label: d.note ? `${d.domain ?? ''}（${d.note}）` : String(d.domain ?? ''),
    }));
}

/** A refusal that asks the user to verify their identity first. */
export function isRealNameRefusal(msg: unknown): boolean {
  if (typeof msg !== 'string') return false;
  return msg.includes('实名') || (msg.includes('身份') && msg.includes('认证'));
}

// ---- edit mode ----

export interface PortEditValues {
  local_ip: string;
  local_port: string;
  remote_port: string;
  remark: string;
}

export type EditErrors = Partial<Record<keyof PortEditValues, string>>;

export function validatePortEdit(v: PortEditValues, protocol: string): EditErrors {
  const err: EditErrors = {};
  const ip = v.local_ip.trim();
  const lp = v.local_port.trim();
  const rp = v.remote_port.trim();
  if (ip === '') err.local_ip = '请填本地 IP';
  else if (!LOCAL_IP_PATTERN.test(ip)) err.local_ip = 'IP 格式不正确，如 127.0.0.1';
  if (lp === '') err.local_port = '请填本地端口';
  else if (!isStrictPort(lp)) err.local_port = '端口需为 1-65535 的整数';
  if (isTcpLike(protocol) && rp !== '' && !isStrictPort(rp)) err.remote_port = '端口需为 1-65535 的整数';
  if (charCount(v.remark.trim()) > REMARK_MAX) err.remark = '备注最多 16 字';
  return err;
}

export const isTcpLike = (protocol: string) => {
  const p = (protocol || 'tcp').toLowerCase();
  return p === 'tcp' || p === 'udp';
};

/** The change-port body; remote port only for TCP/UDP when filled, remark only when not empty. */
export function toPortPatch(id: number | string, v: PortEditValues, protocol: string): Record<string, unknown> {
  const body: Record<string, unknown> = { id, local_ip: v.local_ip.trim(), local_port: Number(v.local_port.trim()) };
  if (isTcpLike(protocol) && v.remote_port.trim() !== '') body.remote_port = Number(v.remote_port.trim());
  const remark = v.remark.trim();
  if (remark) body.remark = remark;
  return body;
}
