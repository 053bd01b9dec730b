import { Form, Input } from 'antd';
import { useEffect, useState, type ReactNode } from 'react';
import { DialogActions, DialogFrame } from '../../components/DialogFrame';
import { Icon } from '../../components/Icon';
import { useDialogSubmit } from '../../components/useDialogRequest';
import { mutate, succeeded } from '../../lib/mutate';
import { api } from '../../lib/api';
import {
  addDomainBody,
  txtRecordBody,
  validateAddDomain,
  validateTxtRecord,
  type AddDomainErrors,
  type AddDomainValues,
  type DomainRow,
  type TxtRecordErrors,
  type TxtRecordValues,
} from './domainsView';

export interface DomainDialogProps {
  open: boolean;
  onClose: () => void;
  /** The service accepted; the page reloads its rows. */
  onDone: () => void;
}

/** Values and errors that start empty on each opening and stay while the dialog is open. */
function useFields<V extends { [K in keyof V]: string }>(open: boolean, empty: V) {
  const [values, setValues] = useState<V>(empty);
  const [errors, setErrors] = useState<Partial<Record<keyof V, string>>>({});
  useEffect(() => {
    if (!open) return;
    setValues(empty);
    setErrors({});
    // `empty` is a fresh literal on each render; only a new opening clears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);
  const set = (field: keyof V, value: string) => {
    setValues((cur) => ({ ...cur, [field]: value }));
    setErrors((cur) => (cur[field] ? { ...cur, [field]: undefined } : cur));
  };
  return { values, errors, setErrors, set };
}

function Label({ text, required, optional }: { text: string; required?: boolean; optional?: boolean }) {
  return (
    <>
      {text}
      {required ? (
        <span className="nv-domain-required" aria-hidden="true">
          *
        </span>
      ) : null}
      {optional ? <span className="nv-domain-hint">选填</span> : null}
    </>
  );
}

function Field({ id, label, error, children }: { id: string; label: ReactNode; error?: string; children: ReactNode }) {
  return (
    <Form.Item label={label} htmlFor={id} validateStatus={error ? 'error' : undefined} help={error} className="nv-domain-item">
      {children}
    </Form.Item>
  );
}

export function AddDomainDialog({ open, onClose, onDone }: DomainDialogProps) {
  const { values, errors, setErrors, set } = useFields<AddDomainValues>(open, { domain: '', note: '' });
  const sending = useDialogSubmit(open, onDone, onClose);

  const submit = () => {
    if (sending.isBusy()) return;
    const errs: AddDomainErrors = validateAddDomain(values);
    setErrors(errs);
    if (Object.keys(errs).length > 0) return;
    void sending.submit(() => mutate(() => api.addDomain(addDomainBody(values)), '域名已添加', '添加失败', 'domain add failed'), succeeded);
  };

  return (
    <DialogFrame
      open={open}
      width={440}
      title="添加域名"
      subtitle="添加你已 ICP 备案的根域名，后续可用于绑定 HTTP/HTTPS 端口的公网子域名；备案校验时间较长，请耐心等待。"
      onClose={onClose}
      onSubmit={submit}
      initialFocus="#nv-domain-url"
      footer={<DialogActions busy={sending.busy} onCancel={onClose} />}
    >
      <Form layout="vertical" component={false} requiredMark={false}>
        <Field id="nv-domain-url" label={<Label text="已 ICP 备案根域名" required />} error={errors.domain}>
          <Input
            id="nv-domain-url"
            value={values.domain}
            placeholder="如 example.com"
            onChange={(e) => set('domain', e.target.value)}
          />
        </Field>
        <Field id="nv-domain-note" label={<Label text="域名备注" optional />} error={errors.note}>
          <Input id="nv-domain-note" value={values.note} placeholder="便于识别，最多 8 字" onChange={(e) => set('note', e.target.value)} />
        </Field>
      </Form>
    </DialogFrame>
  );
}

export function TxtRecordDialog({ open, domain, onClose, onDone }: DomainDialogProps & { domain: DomainRow | null }) {
  const { values, errors, setErrors, set } = useFields<TxtRecordValues>(open, { record: '', value: '' });
  const sending = useDialogSubmit(open, onDone, onClose);

  const submit = () => {
    if (sending.isBusy() || !domain) return;
    const errs: TxtRecordErrors = validateTxtRecord(values);
    setErrors(errs);
    if (Object.keys(errs).length > 0) return;
    void sending.submit(
      () => mutate(() => api.verifyDomain(txtRecordBody(domain, values)), '验证记录已添加', '提交失败', 'domain verify failed'),
      succeeded,
    );
  };

  const name = domain?.domain ?? '';
  return (
    <DialogFrame
      open={open}
      width={460}
      title="验证 DNS 所有权"
      subtitle={`为根域名 ${name} 添加 TXT 验证记录`}
      onClose={onClose}
      onSubmit={submit}
      initialFocus="#nv-txt-record"
      footer={<DialogActions busy={sending.busy} onCancel={onClose} />}
    >
      <div className="nv-domain-warning" role="note">
        <Icon name="info" size={16} />
        <span>验证记录添加后仅有 5 分钟有效期，到期后将自动删除。请在有效期内完成 DNS 所有权验证。</span>
      </div>
      <Form layout="vertical" component={false} requiredMark={false}>
        <Field id="nv-txt-type" label={<Label text="解析类型" required />}>
          <div className="nv-domain-fixed">
            <Input id="nv-txt-type" value="TXT" readOnly className="nv-domain-type" />
            <span className="nv-domain-hint">仅支持 TXT</span>
          </div>
        </Field>
        <Field id="nv-txt-record" label={<Label text="主机记录" required />} error={errors.record}>
          <Input
            id="nv-txt-record"
            className="nv-mono"
            value={values.record}
            placeholder="如 _norvane"
            suffix={<span className="nv-domain-suffix nv-mono">.{name}</span>}
            onChange={(e) => set('record', e.target.value)}
          />
        </Field>
        <Field id="nv-txt-value" label={<Label text="记录值" required />} error={errors.value}>
          <Input.TextArea
            id="nv-txt-value"
            rows={3}
            value={values.value}
            placeholder="请输入 TXT 记录值"
            onChange={(e) => set('value', e.target.value)}
          />
        </Field>
      </Form>
    </DialogFrame>
  );
}

export function DeleteDomainDialog({ open, domain, onClose, onDone }: DomainDialogProps & { domain: DomainRow | null }) {
  const sending = useDialogSubmit(open, onDone, onClose);

  const submit = () => {
    if (sending.isBusy() || !domain) return;
    void sending.submit(() => mutate(() => api.deleteDomain(domain.id), '域名已删除', '删除失败', 'domain delete failed'), succeeded);
  };

  const name = domain?.domain ?? '';
  return (
    <DialogFrame
      open={open}
      width={384}
      title={`删除域名“${name}”？`}
      onClose={onClose}
      onSubmit={submit}
      footer={<DialogActions busy={sending.busy} okText="删除" danger onCancel={onClose} />}
    >
      <p className="nv-domain-confirm">
        根域名 <b className="nv-mono">{name}</b> 将从域名管理中移除，此操作无法恢复。
      </p>
    </DialogFrame>
  );
}
