import { Button, Modal, Progress } from 'antd';
import { useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from 'react';
import { UpdateContext, type PendingUpdate, type UpdateContextValue } from '../console/context';
import { CLOSED, dialogReducer, errorMessage, isBusy, percentOf, progressText, type DialogState } from './dialog';
import { renderNotes, type Inline } from './notes';
import { createUpdateChecker, startSchedule } from './schedule';
import { askForUpdate, downloadAndInstall, relaunch } from './updater';
import './update.css';

const NO_NOTES = '已有可用更新。点击「更新并重启」下载并安装新版本，完成后将自动重启。';

function Inlines({ parts }: { parts: Inline[] }) {
  return (
    <>
      {parts.map((p, i) => (p.bold ? <strong key={i}>{p.text}</strong> : <span key={i}>{p.text}</span>))}
    </>
  );
}

export function ReleaseNotes({ notes }: { notes: string }) {
  const blocks = renderNotes(notes);
  if (!blocks.length) return <p>{NO_NOTES}</p>;
  return (
    <div className="nv-upd-notes">
      {blocks.map((b, i) => {
        if (b.kind === 'list')
          return (
            <ul key={i}>
              {b.items.map((item, j) => (
                <li key={j}>
                  <Inlines parts={item} />
                </li>
              ))}
            </ul>
          );
        if (b.kind === 'heading')
          return (
            <div key={i} className={`nv-upd-h nv-upd-h${b.level}`} role="heading" aria-level={Math.min(6, b.level + 2)}>
              <Inlines parts={b.content} />
            </div>
          );
        return (
          <p key={i}>
            <Inlines parts={b.content} />
          </p>
        );
      })}
    </div>
  );
}

function DialogBody({ pending, state }: { pending: PendingUpdate | null; state: DialogState }) {
  switch (state.phase) {
    case 'confirm':
      return pending?.notes?.trim() ? <ReleaseNotes notes={pending.notes} /> : <p>{NO_NOTES}</p>;
    case 'downloading':
      return (
        <div className="nv-upd-progress">
          <Progress
            percent={percentOf(state.downloaded, state.total)}
            showInfo={false}
            strokeColor="var(--nv-blue)"
            aria-label="下载进度"
          />
          <div className="nv-upd-progress-line">
            <span>下载中</span>
            <strong className="nv-mono">{progressText(state.downloaded, state.total)}</strong>
          </div>
        </div>
      );
    case 'installing':
      return (
        <div className="nv-upd-progress">
          <Progress percent={100} showInfo={false} status="active" strokeColor="var(--nv-blue)" aria-label="安装进度" />
          <div className="nv-upd-progress-line">
            <span>正在校验并安装…</span>
          </div>
        </div>
      );
    case 'error':
      return <p className="nv-upd-error">{state.error}</p>;
  }
}

const TITLES = {
  downloading: '正在下载更新',
  installing: '正在安装更新',
  error: '更新失败',
};

export function UpdateDialog({
  pending,
  state,
  onClose,
  onInstall,
}: {
  pending: PendingUpdate | null;
  state: DialogState;
  onClose: () => void;
  onInstall: () => void;
}) {
  const busy = isBusy(state.phase);
  const title = state.phase === 'confirm' ? `发现新版本 v${pending?.version ?? ''}` : TITLES[state.phase];
  let footer: ReactNode;
  if (state.phase === 'confirm' || state.phase === 'error') {
    footer = [
      <Button key="later" onClick={onClose}>
        {state.phase === 'confirm' ? '稍后' : '关闭'}
      </Button>,
      <Button key="go" type="primary" onClick={onInstall}>
        {state.phase === 'confirm' ? '更新并重启' : '重试'}
      </Button>,
    ];
  } else {
    footer = (
      <div className="nv-upd-busy-note">{state.phase === 'downloading' ? '正在下载，请勿关闭窗口…' : '正在安装，请勿关闭窗口…'}</div>
    );
  }
  return (
    <Modal
      open={state.open}
      width={420}
      centered
      title={title}
      closable={!busy}
      maskClosable={!busy}
      keyboard={!busy}
      onCancel={onClose}
      footer={footer}
      className="nv-upd-dialog"
    >
      <DialogBody pending={pending} state={state} />
    </Modal>
  );
}

/** Looks for updates on a schedule and offers the update context to the whole console, layout included. */
export function UpdateProvider({ children }: { children: ReactNode }) {
  const [pending, setPending] = useState<PendingUpdate | null>(null);
  const [dialog, dispatch] = useReducer(dialogReducer, CLOSED);
  const checker = useRef<ReturnType<typeof createUpdateChecker> | null>(null);
  if (!checker.current) checker.current = createUpdateChecker({ ask: askForUpdate, onPending: setPending });
  const installing = useRef(false);

  // A scheduled check that finds an update offers it at once; a manual one leaves that to its caller.
  useEffect(
    () =>
      startSchedule(() => {
        void checker.current!.tick()?.then((result) => {
          if (result === 'found') dispatch({ type: 'open' });
        });
      }),
    [],
  );

  const value: UpdateContextValue = useMemo(
    () => ({
      pending,
      hasUpdate: pending !== null,
      checkNow: () => checker.current!.checkNow(),
      openModal: () => dispatch({ type: 'open' }),
    }),
    [pending],
  );

  const install = async () => {
    if (installing.current) return;
    installing.current = true;
    dispatch({ type: 'start' });
    try {
      await downloadAndInstall((e) => {
        if (e.event === 'Started') dispatch({ type: 'started', total: e.data?.contentLength ?? null });
        else if (e.event === 'Progress') dispatch({ type: 'progress', chunk: e.data?.chunkLength ?? 0 });
        else if (e.event === 'Finished') dispatch({ type: 'finished' });
      });
      dispatch({ type: 'finished' });
      await relaunch();
    } catch (err) {
      dispatch({ type: 'fail', message: errorMessage(err) });
    } finally {
      installing.current = false;
    }
  };

  return (
    <UpdateContext.Provider value={value}>
      {children}
      <UpdateDialog
        pending={pending}
        state={dialog}
        onClose={() => dispatch({ type: 'close' })}
        onInstall={() => void install()}
      />
    </UpdateContext.Provider>
  );
}
