import { Button, Modal } from 'antd';
import { useId, type ReactNode } from 'react';
import { focusInside } from './DialogFrame';
import { Icon, type IconName } from './Icon';
import './dialogs.css';

export interface GateDialogProps {
  open: boolean;
  title: string;
  description: ReactNode;
  /** The emoji picture; a smiling face unless given. */
  emoji?: string;
  /** Optional "where to go" line: an icon and crumb labels, the last one current. */
  path?: { icon: IconName; crumbs: string[] };
  closeText?: string;
  primaryText: string;
  onPrimary: () => void;
  onClose: () => void;
}

/** A centred gate that stops an action and points to where it can be unblocked. */
export function GateDialog({ open, title, description, emoji = '😊', path, closeText = '稍后处理', primaryText, onPrimary, onClose }: GateDialogProps) {
  const rootClass = `nv-gate-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  return (
    <Modal
      open={open}
      width={420}
      centered
      closable={false}
      maskClosable
      onCancel={onClose}
      footer={null}
      title={
        <div className="nv-gate-head">
          <div className="nv-gate-emoji" aria-hidden="true">
            {emoji}
          </div>
          <div className="nv-gate-title">{title}</div>
        </div>
      }
      rootClassName={`nv-blur-mask nv-gate ${rootClass}`}
      destroyOnHidden
      afterOpenChange={(opened) => opened && focusInside(rootClass, '.ant-btn-primary')}
    >
      <div className="nv-gate-body">
        <div className="nv-gate-desc">{description}</div>
        {path ? (
          <div className="nv-gate-path">
            <Icon name={path.icon} size={14} />
            {path.crumbs.map((c, i) => (
              <span key={c} className="nv-gate-crumb">
                {i > 0 ? <Icon name="chevR" size={12} className="nv-gate-chev" /> : null}
                <span className={i === path.crumbs.length - 1 ? 'is-current' : undefined} aria-current={i === path.crumbs.length - 1 ? 'page' : undefined}>
                  {c}
                </span>
              </span>
            ))}
          </div>
        ) : null}
        <div className="nv-gate-actions">
          <Button onClick={onClose}>{closeText}</Button>
          <Button type="primary" onClick={onPrimary}>
            {primaryText}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
