import { Button, Modal } from 'antd';
import { useEffect, useId, type FormEvent, type ReactNode } from 'react';
import { Icon } from './Icon';
import './dialogs.css';

export interface DialogFrameProps {
  open: boolean;
  width: number;
  title: ReactNode;
  subtitle?: ReactNode;
  onClose: () => void;
  /** When given, the body and footer form one form: Enter in a field submits. */
  onSubmit?: () => void;
  footer?: ReactNode;
  className?: string;
  /** Selector of the element inside the dialog that takes the focus once it has opened. */
  initialFocus?: string;
  children?: ReactNode;
}

/** The shared modal frame: header with close icon, body, footer row; content dropped on close. */
export function DialogFrame({ open, width, title, subtitle, onClose, onSubmit, footer, className, initialFocus, children }: DialogFrameProps) {
  const rootClass = `nv-dlg-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  // Into the dialog at once, so Escape and Tab work before the opening animation ends.
  useEffect(() => {
    if (!open) return;
    const t = setTimeout(() => focusInside(rootClass, initialFocus), 0);
    return () => clearTimeout(t);
  }, [open, rootClass, initialFocus]);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit?.();
  };
  const content = (
    <>
      <div className="nv-dlg-body">{children}</div>
      {footer ? <div className="nv-dlg-footer">{footer}</div> : null}
    </>
  );
  return (
    <Modal
      open={open}
      width={width}
      centered
      closable={{
        closeIcon: (
          <span className="nv-dlg-close" title="关闭">
            <Icon name="plus" size={18} style={{ transform: 'rotate(45deg)' }} />
          </span>
        ),
        'aria-label': '关闭',
      }}
      footer={null}
      title={
        <div className="nv-dlg-heading">
          <div className="nv-dlg-title">{title}</div>
          {subtitle ? <div className="nv-dlg-subtitle">{subtitle}</div> : null}
        </div>
      }
      onCancel={onClose}
      destroyOnHidden
      afterOpenChange={(opened) => opened && focusInside(rootClass, initialFocus)}
      rootClassName={`nv-blur-mask nv-dlg ${rootClass}${className ? ` ${className}` : ''}`}
    >
      {onSubmit ? (
        <form className="nv-dlg-form" onSubmit={submit} noValidate>
          {content}
        </form>
      ) : (
        <div className="nv-dlg-form">{content}</div>
      )}
    </Modal>
  );
}

/** Keyboard users start inside the dialog (the given element, else its first field) unless already there. */
export function focusInside(rootClass: string, selector?: string): void {
  const root = document.querySelector(`.${rootClass} .ant-modal-content`);
  if (!root || root.contains(document.activeElement)) return;
  const chosen = selector ? root.querySelector<HTMLElement>(selector) : null;
  (chosen ?? root.querySelector<HTMLElement>('input:not([disabled]):not([type="hidden"]), textarea, button:not([disabled])'))?.focus();
}

export interface DialogActionsProps {
  busy: boolean;
  onCancel: () => void;
  /** Absent: the action submits the dialog's form. */
  onOk?: () => void;
  okText?: string;
  danger?: boolean;
  disabled?: boolean;
  cancelDisabled?: boolean;
  autoFocus?: boolean;
}

/** The footer's right-hand pair: cancel, then the dialog's own action with its spinner. */
export function DialogActions({ busy, onCancel, onOk, okText = '确定', danger, disabled, cancelDisabled, autoFocus }: DialogActionsProps) {
  return (
    <span className="nv-dlg-footer-actions">
      <Button disabled={cancelDisabled} onClick={onCancel}>
        取消
      </Button>
      <Button
        type="primary"
        danger={danger}
        disabled={disabled}
        htmlType={onOk ? undefined : 'submit'}
        loading={busy}
        autoFocus={autoFocus}
        onClick={onOk}
      >
        {okText}
      </Button>
    </span>
  );
}
