import { Button, Form, Input, InputNumber, Segmented, Select } from 'antd';
import type { ReactNode } from 'react';
import { inDesktopShell } from '../../lib/bridge';
import { Icon } from '../Icon';
import { pickCertFile } from './portActions';
import {
  entrySummary,
  newPortEntry,
  type DomainOption,
  type EntryErrors,
  type EntryField,
  type FormMode,
  type PortEntry,
  type Protocol,
} from './portForm';

export interface PortEntriesProps {
  mode: FormMode;
  entries: PortEntry[];
  onEntries: (next: PortEntry[]) => void;
  errors: Record<string, EntryErrors>;
  onErrors: (next: Record<string, EntryErrors>) => void;
  openKey: string | null;
  onOpenKey: (key: string | null) => void;
  domains: DomainOption[];
  domainsLoading: boolean;
  /** Creation dialog: the chosen node carries no UDP. */
  udpDisabled?: boolean;
}

const TEXTS = {
  create: {
    user: '网页访问用户名（选填）',
    pass: '网页访问密码（选填）',
    authPh: 'HTTP Basic Auth',
    crt: 'Crt 证书路径',
    key: 'Key 密钥路径',
    crtPh: '证书文件路径',
    keyPh: '密钥文件路径',
    remote: '远程端口（选填）',
    remark: '备注（选填）',
    remarkPh: '便于识别，如 Emby',
    localPortPh: '如 8096',
  },
  add: {
    user: '访问用户名',
    pass: '访问密码',
    authPh: '网页 Basic Auth',
    crt: '证书路径 crt',
    key: '密钥路径 key',
    crtPh: '本机证书文件路径（相对 / 绝对）',
    keyPh: '本机密钥文件路径（相对 / 绝对）',
    remote: '远程端口',
    remark: '备注',
    remarkPh: '便于识别',
    localPortPh: '请输入',
  },
} as const;

const optional = (mode: FormMode, label: string): ReactNode =>
  mode === 'add' ? (
    <>
      {label}
      <span className="nv-port-optional">选填</span>
    </>
  ) : (
    label
  );

/** The accordion of port cards shared by the creation dialog and the add mode. */
export function PortEntries(props: PortEntriesProps) {
  const { mode, entries, onEntries, errors, onErrors, openKey, onOpenKey } = props;

  const update = (key: string, patch: Partial<PortEntry>) => {
    onEntries(entries.map((e) => (e.key === key ? { ...e, ...patch } : e)));
    const cur = errors[key];
    if (cur && Object.keys(patch).some((f) => f in cur)) {
      const next = { ...cur };
      for (const f of Object.keys(patch)) delete next[f as EntryField];
      onErrors({ ...errors, [key]: next });
    }
  };

  const remove = (key: string) => {
    if (entries.length <= 1) return;
    const next = entries.filter((e) => e.key !== key);
    onEntries(next);
    if (mode === 'add') onOpenKey(next[0].key);
    else if (openKey === key) onOpenKey(next[0].key);
  };

  return (
    <Form layout="vertical" component={false} requiredMark={false}>
      <div className="nv-port-cards">
        {entries.map((e, i) => (
          <PortCard
            key={e.key}
            index={i}
            entry={e}
            open={openKey === e.key}
            failing={Object.keys(errors[e.key] ?? {}).length > 0}
            showRemove={mode === 'add' || entries.length > 1}
            removeDisabled={entries.length <= 1}
            onToggle={() => onOpenKey(openKey === e.key ? null : e.key)}
            onRemove={() => remove(e.key)}
          >
            <PortFields {...props} entry={e} err={errors[e.key] ?? {}} set={(p) => update(e.key, p)} />
          </PortCard>
        ))}
      </div>
    </Form>
  );
}

/** Appends an entry with the defaults and opens it. */
export function addEntry(entries: PortEntry[]): { entries: PortEntry[]; open: string } {
  const e = newPortEntry();
  return { entries: [...entries, e], open: e.key };
}

function PortCard(p: {
  index: number;
  entry: PortEntry;
  open: boolean;
  failing: boolean;
  showRemove: boolean;
  removeDisabled: boolean;
  onToggle: () => void;
  onRemove: () => void;
  children: ReactNode;
}) {
  const bodyId = `nv-port-body-${p.entry.key}`;
  return (
    <div className={`nv-port-card${p.open ? ' is-open' : ''}${p.failing ? ' is-failing' : ''}`}>
      <div className="nv-port-summary">
        <button type="button" className="nv-port-toggle" aria-expanded={p.open} aria-controls={bodyId} onClick={p.onToggle}>
          <span className="nv-proto-badge">{p.entry.protocol.toUpperCase()}</span>
          <span className="nv-port-addr nv-mono">{entrySummary(p.entry)}</span>
          <Icon name="chevD" size={16} className="nv-port-chev" />
        </button>
        {p.showRemove ? (
          <button
            type="button"
            className="nv-port-remove"
            title="删除端口"
            aria-label={`删除端口 ${p.index + 1}`}
            disabled={p.removeDisabled}
            onClick={p.onRemove}
          >
            −
          </button>
        ) : null}
      </div>
      {/* Closed cards stay mounted so what was typed survives closing them. */}
      <div id={bodyId} className="nv-port-body" hidden={!p.open}>
        {p.children}
      </div>
    </div>
  );
}

interface FieldsProps extends PortEntriesProps {
  entry: PortEntry;
  err: EntryErrors;
  set: (patch: Partial<PortEntry>) => void;
}

function PortFields({ mode, entry: e, err, set, domains, domainsLoading, udpDisabled }: FieldsProps) {
  const t = TEXTS[mode];
  const id = (f: string) => `nv-port-${e.key}-${f}`;
  const item = (f: EntryField, label: ReactNode, child: ReactNode, required = false) => (
    <Form.Item
      label={
        <>
          {label}
          {required ? <span className="nv-required" aria-hidden="true">*</span> : null}
        </>
      }
      htmlFor={id(f)}
      validateStatus={err[f] ? 'error' : undefined}
      help={err[f]}
      className="nv-port-item"
    >
      {child}
    </Form.Item>
  );
  const text = (f: 'local_ip' | 'sub_domain' | 'http_user' | 'http_pass' | 'remark' | 'remote_port', placeholder: string, extra?: object) => (
    <Input id={id(f)} value={e[f]} placeholder={placeholder} onChange={(ev) => set({ [f]: ev.target.value })} {...extra} />
  );
  const httpLike = e.protocol === 'http' || e.protocol === 'https';

  const protocol = (
    <Form.Item label={mode === 'create' ? '传输协议' : '协议'} className="nv-port-item">
      <Segmented<Protocol>
        aria-label="传输协议"
        value={e.protocol}
        onChange={(v) => set({ protocol: v })}
        options={[
          { label: 'TCP', value: 'tcp' },
          { label: 'UDP', value: 'udp', disabled: mode === 'create' && !!udpDisabled },
          { label: 'HTTP', value: 'http' },
          { label: 'HTTPS', value: 'https' },
        ]}
      />
    </Form.Item>
  );
  const localIp = item('local_ip', '本地 IP', text('local_ip', '127.0.0.1'), true);
  const localPort = item(
    'local_port',
    '本地端口',
    <InputNumber
      id={id('local_port')}
      stringMode
      controls={false}
      style={{ width: '100%' }}
      value={e.local_port === '' ? null : e.local_port}
      placeholder={t.localPortPh}
      onChange={(v) => set({ local_port: v === null || v === undefined ? '' : String(v) })}
    />,
    true,
  );
  const subDomain = item('sub_domain', '子域名', text('sub_domain', '如 home 或 api.v1'), true);
  const domain = item(
    'domain_id',
    '顶级域名',
    <Select
      id={id('domain_id')}
      showSearch
      optionFilterProp="label"
      value={e.domain_id ?? undefined}
      options={domains}
      disabled={domainsLoading}
      placeholder={domainsLoading ? '加载中…' : domains.length === 0 ? '请先到控制台添加域名' : '选择顶级域名'}
      onChange={(v: number) => set({ domain_id: v })}
      popupMatchSelectWidth={false}
    />,
    true,
  );
  const user = item('http_user', optional(mode, t.user), text('http_user', t.authPh, { autoComplete: 'off' }));
  const pass = item('http_pass', optional(mode, t.pass), text('http_pass', t.authPh, { autoComplete: 'off' }));
  const origin =
    e.protocol === 'https' ? (
      <Form.Item
        label={
          <>
            源站协议
            {mode === 'add' ? <span className="nv-port-hint">本地服务用 HTTP / HTTPS</span> : null}
          </>
        }
        className="nv-port-item"
      >
        <Segmented<'http' | 'https'>
          aria-label="源站协议"
          value={e.originProtocol}
          onChange={(v) => set({ originProtocol: v })}
          options={[
            { label: 'HTTP', value: 'http' },
            { label: 'HTTPS', value: 'https' },
          ]}
        />
      </Form.Item>
    ) : null;
  const certs =
    e.protocol === 'https' && e.originProtocol === 'http' ? (
      <>
        {item('crt_path', t.crt, <PathField id={id('crt_path')} value={e.crt_path} placeholder={t.crtPh} onChange={(v) => set({ crt_path: v })} />, true)}
        {item('key_path', t.key, <PathField id={id('key_path')} value={e.key_path} placeholder={t.keyPh} onChange={(v) => set({ key_path: v })} />, true)}
      </>
    ) : null;
  const remote = item('remote_port', optional(mode, t.remote), text('remote_port', '自动分配', { inputMode: 'numeric' }));
  const remark = item('remark', optional(mode, t.remark), text('remark', t.remarkPh));

  if (mode === 'create') {
    return (
      <div className="nv-port-fields">
        {localIp}
        {protocol}
        {httpLike ? (
          <>
            <div className="nv-row-2">
              {subDomain}
              {domain}
            </div>
            {localPort}
            <div className="nv-row-2">
              {user}
              {pass}
            </div>
            {origin}
            {certs}
          </>
        ) : (
          <div className="nv-row-2">
            {localPort}
            {remote}
          </div>
        )}
        {remark}
      </div>
    );
  }
  return (
    <div className="nv-port-fields">
      {protocol}
      <div className="nv-row-2">
        {localIp}
        {localPort}
      </div>
      {httpLike ? (
        <>
          <div className="nv-row-2">
            {subDomain}
            {domain}
          </div>
          <div className="nv-row-2">
            {user}
            {pass}
          </div>
          {origin}
          {certs}
          {remark}
        </>
      ) : (
        <div className="nv-row-2">
          {remote}
          {remark}
        </div>
      )}
    </div>
  );
}

/** A path field; inside the shell a "浏览" button fills it from the native file dialog. */
function PathField({ id, value, placeholder, onChange }: { id: string; value: string; placeholder: string; onChange: (v: string) => void }) {
  const browse = async () => {
    const picked = await pickCertFile();
    if (picked) onChange(picked);
  };
  return (
    <div className="nv-path-field">
      <Input id={id} value={value} placeholder={placeholder} onChange={(ev) => onChange(ev.target.value)} />
      {inDesktopShell ? (
        <Button onClick={browse} aria-label={`浏览 ${placeholder}`}>
          浏览
        </Button>
      ) : null}
    </div>
  );
}
