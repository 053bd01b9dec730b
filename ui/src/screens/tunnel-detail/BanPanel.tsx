/** Shown instead of the cards while the service bans the tunnel. */
export function BanPanel({ reason }: { reason: string }) {
  return (
    <div className="nv-td-card nv-td-ban">
      <div className="nv-td-ban-pic" aria-hidden="true">
        ✋
      </div>
      <h2>隧道已被封禁</h2>
      <p>{reason || '该隧道因违反使用规则被封禁，端口转发已全部停止。'}</p>
    </div>
  );
}
