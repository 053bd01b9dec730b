import type { ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { Icon } from '../../components/Icon';

/** The way back to the tunnel list; the page adds its own crumbs after it. */
export function BackCrumb({ children }: { children?: ReactNode }) {
  const navigate = useNavigate();
  return (
    <nav className="nv-td-crumb" aria-label="位置">
      <button type="button" className="nv-td-back" onClick={() => navigate('/tunnels')}>
        <Icon name="chevR" size={14} style={{ transform: 'rotate(180deg)' }} />
        隧道
      </button>
      {children}
    </nav>
  );
}
