// Domain rows, search and the two form checks of the domains page: records in, plain values out.

export interface DomainRecord {
  id?: number | string;
  domain?: string;
  note?: string | null;
  type?: number;
  created_time?: number;
}

export interface DomainRow {
  id: number | string;
  domain: string;
  note: string;
  type: number;
  isSystem: boolean;
  createdTime: number;
}

export const SYSTEM_DOMAIN_TYPE = 2;

export const ROOT_DOMAIN_PATTERN =
  /^(?:[a-zA-Z0-9一-鿿](?:[a-zA-Z0-9一-鿿-]{0,61}[a-zA-Z0-9一-鿿])?\.)+[a-zA-Z一-鿿]{2,}$/;
export const HOST_RECORD_PATTERN = /^[a-zA-Z0-9_]([a-zA-Z0-9_-]*[a-zA-Z0-9])?(\.[a-zA-Z0-9_]([a-zA-Z0-9_-]*[a-zA-Z0-9])?)*$/;

export function domainRow(r: DomainRecord): DomainRow {
  const type = Number(r.type);
  return {
    id: r.id ?? '',
    domain: r.domain ?? '',
    note: r.note ?? '',
    type,
    isSystem: type === SYSTEM_DOMAIN_TYPE,
    createdTime: Number(r.created_time) || 0,
  };
}

/** Rows in the service's order; anything that is not a list gives none. */
export function domainRows(data: unknown): DomainRow[] {
  return Array.isArray(data) ? data.filter((r) => r && typeof r === 'object').map((r) => domainRow(r as DomainRecord)) : [];
}

export function filterDomains(rows: DomainRow[], query: string): DomainRow[] {
  const q = query.trim().toLowerCase();
  if (!q) return rows;
  return rows.filter((r) => `${r.domain} ${r.note}`.toLowerCase().includes(q));
}

export function domainsSubtitle(count: number): string {
  return count === 0 ? '还没有域名 · 添加后在这里统一管理' : `共 ${count} 个域名`;
}

export function domainsFooter(kept: number, all: number, query: string): string {
  return query.trim() ? `显示 ${kept} / ${all} 条` : `共 ${all} 条`;
}

/** Counted by code points, so a CJK character or an emoji is one. */
const length = (s: string) => [...s].length;

export interface AddDomainValues {
  domain: string;
  note: string;
}
export type AddDomainErrors = Partial<Record<keyof AddDomainValues, string>>;

export function validateAddDomain(values: AddDomainValues): AddDomainErrors {
  const domain = values.domain.trim();
  const note = values.note.trim();
  const errors: AddDomainErrors = {};
  if (!domain) errors.domain = '请输入根域名';
  else if (!ROOT_DOMAIN_PATTERN.test(domain)) errors.domain = '请输入有效的根域名，如 example.com';
  if (length(note) > 8) errors.note = '备注最多 8 个字符';
  return errors;
}

/** The add call's body: the note is left out when empty. */
export function addDomainBody(values: AddDomainValues): Record<string, string> {
  const note = values.note.trim();
  return note ? { url: values.domain.trim(), note } : { url: values.domain.trim() };
}

export interface TxtRecordValues {
  record: string;
  value: string;
}
export type TxtRecordErrors = Partial<Record<keyof TxtRecordValues, string>>;

/** Only the first failing check of each field is reported. */
export function validateTxtRecord(values: TxtRecordValues): TxtRecordErrors {
  const record = values.record.trim();
  const value = values.value.trim();
  const errors: TxtRecordErrors = {};
  if (!record) errors.record = '请输入主机记录';
  else if (length(record) > 63) errors.record = '主机记录最长 63 个字符';
  else if (!HOST_RECORD_PATTERN.test(record)) errors.record = '主机记录格式不正确';
  if (!value) errors.value = '请输入记录值';
  else if (length(value) > 255) errors.value = '记录值最长 255 个字符';
  return errors;
}

/** The publish call's body: the system domain goes by its id, the host record as entered. */
export function txtRecordBody(domain: DomainRow, values: TxtRecordValues): Record<string, unknown> {
  return { type: 'TXT', domain: domain.id, record: values.record.trim(), value: values.value.trim() };
}
