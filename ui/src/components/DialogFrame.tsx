import { Modal } from 'antd';
import type { FormEvent, ReactNode } from 'react';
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
  children?: ReactNode;
}

/** The shared modal frame: header with close icon, body, footer row; content dropped on close. */
export function DialogFrame({ open, width, title, subtitle, onClose, onSubmit, footer, className, children }: DialogFrameProps) {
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
      rootClassName={`nv-blur-mask nv-dlg${className ? ` ${className}` : ''}`}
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
