import { Spin } from 'antd';

/** A large spinner centred in its box. */
export function BigSpinner() {
  return (
    <div className="nv-center-fill">
      <Spin size="large" />
    </div>
  );
}

export function FullSpinner({ delayed }: { delayed?: boolean }) {
  return (
    <div className={`nv-full-spinner${delayed ? ' is-delayed' : ''}`}>
      <Spin size="large" />
    </div>
  );
}
