import { Button, Form, Input, InputNumber, Segmented } from 'antd';
import { useEffect, useState, type ReactNode } from 'react';
import { succeeded } from '../../lib/mutate';
import { DialogActions, DialogFrame } from '../DialogFrame';
import { Icon } from '../Icon';
import { useDialogSubmit } from '../useDialogRequest';
import { addPorts, changePort, deletePort } from './portActions';
import { PortEntries } from './PortEntries';
import {
  firstFailingEntry,
  isTcpLike,
  toPortPatch,
  toPortRelation,
  validatePortEdit,
  validatePortEntry,
  type EditErrors,
  type PortEditValues,
} from './portForm';
import { usePortEntries } from './usePortEntries';
import './ports.css';

/** The port to change in the edit mode. */
export interface EditablePort {
  id: number | string;
  protocol: string;
  local_ip: string;
  local_port: number | string;
  remote_port?: number | string | null;
  remark: string;
  domain?: string | null;
}

export interface PortDialogProps {
  open: boolean;
  tunnelId: string;
  /** Absent: add mode. Present: edit mode for this port. */
  port?: EditablePort | null;
  /** The service accepted the change; the opener reloads its data. */
  onDone: () => void;
  onClose: () => void;
}

/** Adds port mappings to a tunnel, or changes or deletes one. */
export function PortDialog(props: PortDialogProps) {
  return props.port ? <EditPortDialog {...props} port={props.port} /> : <AddPortsDialog {...props} />;
}

function AddPortsDialog({ open, tunnelId, onDone, onClose }: PortDialogProps) {
  const form = usePortEntries();
  const { entries, setErrors, setOpenKey, reset, loadDomains } = form;
  const request = useDialogSubmit(open, onDone, onClose);

  useEffect(() => {
    if (!open) return;
    reset();
    return loadDomains();
  }, [open, reset, loadDomains]);

  const submit = async () => {
    if (request.isBusy()) return;
    const errs = entries.map((e) => validatePortEntry(e, 'add'));
    const failing = firstFailingEntry(errs);
    if (failing >= 0) {
      setErrors(Object.fromEntries(entries.map((e, i) => [e.key, errs[i]])));
      setOpenKey(entries[failing].key);
      return;
    }
    await request.submit(() => addPorts(tunnelId, toPortRelation(entries)), succeeded);
  };

  return (
    <DialogFrame
      open={open}
      width={560}
      title="新增端口"
      subtitle="为该隧道添加端口映射 · 可一次添加多条"
      onClose={onClose}
      initialFocus='input[id$="-local_ip"]'
      onSubmit={submit}
      className="nv-port-dialog"
      footer={
        <>
          <span className="nv-dlg-footer-note">共 {Math.max(1, entries.length)} 条待添加</span>
          <DialogActions busy={request.busy} okText="确定添加" onCancel={onClose} />
        </>
      }
    >
      <PortEntries mode="add" {...form.list} />
      <button type="button" className="nv-port-add" onClick={form.add}>
        <Icon name="plus" size={16} />
        添加端口
      </button>
    </DialogFrame>
  );
}

const asText = (v: unknown) => (v === undefined || v === null ? '' : String(v));

function EditPortDialog({ open, port, onDone, onClose }: PortDialogProps & { port: EditablePort }) {
  const [values, setValues] = useState<PortEditValues>({ local_ip: '', local_port: '', remote_port: '', remark: '' });
  const [errors, setErrors] = useState<EditErrors>({});
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const request = useDialogSubmit(open, onDone, onClose);
  const protocol = (port.protocol || 'tcp').toLowerCase();
  const tcpLike = isTcpLike(protocol);

  useEffect(() => {
    if (!open) return;
    setValues({
      local_ip: asText(port.local_ip),
      local_port: asText(port.local_port),
      remote_port: asText(port.remote_port),
      remark: asText(port.remark),
    });
    setErrors({});
    setConfirming(false);
  }, [open, port]);

  const set = (f: keyof PortEditValues, v: string) => {
    setValues((cur) => ({ ...cur, [f]: v }));
    if (errors[f]) setErrors((cur) => ({ ...cur, [f]: undefined }));
  };

  const submit = async () => {
    if (request.isBusy() || confirming) return;
    const errs = validatePortEdit(values, protocol);
    setErrors(errs);
    if (Object.keys(errs).length > 0) return;
    await request.submit(() => changePort(toPortPatch(port.id, values, protocol)), succeeded);
  };

  const remove = async () => {
    if (request.isBusy()) return;
    setDeleting(true);
    const answer = await request.run(() => deletePort(port.id));
    setDeleting(false);
    if (!answer) return;
    if (answer.value === 'ok') onDone();
    if (!answer.current) return;
    if (answer.value === 'ok') onClose();
    else setConfirming(false);
  };

  const field = (f: keyof PortEditValues, label: string, child: ReactNode, opts: { required?: boolean; optional?: boolean } = {}) => (
    <Form.Item
      label={
        <>
          {label}
          {opts.required ? <span className="nv-required" aria-hidden="true">*</span> : null}
          {opts.optional ? <span className="nv-port-optional">选填</span> : null}
        </>
      }
      htmlFor={`nv-edit-${f}`}
      validateStatus={errors[f] ? 'error' : undefined}
      help={errors[f]}
      className="nv-port-item"
    >
      {child}
    </Form.Item>
  );
  const input = (f: keyof PortEditValues, placeholder?: string) => (
    <Input id={`nv-edit-${f}`} value={values[f]} placeholder={placeholder} onChange={(e) => set(f, e.target.value)} />
  );

  const footer = confirming ? (
    <>
      <span className="nv-dlg-footer-warn">
        <Icon name="info" size={16} />
        删除该映射后不可恢复
      </span>
      <DialogActions busy={deleting} okText="确认删除" danger autoFocus cancelDisabled={deleting} onCancel={() => setConfirming(false)} onOk={remove} />
    </>
  ) : (
    <>
      <Button danger onClick={() => setConfirming(true)}>
        删除映射
      </Button>
      <DialogActions busy={request.busy && !deleting} onCancel={onClose} />
    </>
  );

  return (
    <DialogFrame
      open={open}
      width={540}
      title="修改端口"
      subtitle="修改该隧道的端口映射"
      onClose={onClose}
      initialFocus="#nv-edit-local_ip"
      onSubmit={submit}
      className="nv-port-dialog"
      footer={footer}
    >
      <Form layout="vertical" component={false} requiredMark={false}>
        <div className="nv-port-fields">
          <Form.Item
            label={
              <>
                协议<span className="nv-port-hint">创建后不可更改</span>
              </>
            }
            className="nv-port-item"
          >
            <Segmented
              aria-label="协议"
              disabled
              value={protocol}
              options={[
                { label: 'TCP', value: 'tcp' },
                { label: 'UDP', value: 'udp' },
                { label: 'HTTP', value: 'http' },
                { label: 'HTTPS', value: 'https' },
              ]}
            />
          </Form.Item>
          {!tcpLike && port.domain ? (
            <Form.Item
              label={
                <>
                  公网域名<span className="nv-port-hint">不可更改</span>
                </>
              }
              htmlFor="nv-edit-domain"
              className="nv-port-item"
            >
              <Input id="nv-edit-domain" value={port.domain} readOnly />
            </Form.Item>
          ) : null}
          <div className="nv-row-2">
            {field('local_ip', '本地 IP', input('local_ip', '127.0.0.1'), { required: true })}
            {field(
              'local_port',
              '本地端口',
              <InputNumber
                id="nv-edit-local_port"
                stringMode
                controls={false}
                style={{ width: '100%' }}
                value={values.local_port === '' ? null : values.local_port}
                placeholder="请输入"
                onChange={(v) => set('local_port', v === null || v === undefined ? '' : String(v))}
              />,
              { required: true },
            )}
          </div>
          {tcpLike ? (
            <div className="nv-row-2">
              {field('remote_port', '远程端口', input('remote_port', '自动分配'), { optional: true })}
              {field('remark', '备注', input('remark', '便于识别'), { optional: true })}
            </div>
          ) : (
            field('remark', '备注', input('remark', '便于识别'), { optional: true })
          )}
        </div>
      </Form>
    </DialogFrame>
  );
}
