import { Drawer } from 'antd';
import { useId, useRef, useState, type KeyboardEvent } from 'react';
import type { Announcement } from './model';

type Tab = 'all' | 'unread';
const TABS: Tab[] = ['all', 'unread'];

/** The tab an arrow, Home or End key moves to; null for other keys. Arrows wrap around. */
export function tabAfterKey(tabs: readonly Tab[], current: Tab, key: string): Tab | null {
  const i = tabs.indexOf(current);
  if (key === 'ArrowRight' || key === 'ArrowDown') return tabs[(i + 1) % tabs.length];
  if (key === 'ArrowLeft' || key === 'ArrowUp') return tabs[(i - 1 + tabs.length) % tabs.length];
  if (key === 'Home') return tabs[0];
  if (key === 'End') return tabs[tabs.length - 1];
  return null;
}

export function MessageCentre({
  open,
  onClose,
  announcements,
  unread,
  onRead,
  onReadAll,
}: {
  open: boolean;
  onClose: () => void;
  announcements: Announcement[];
  unread: Announcement[];
  onRead: (id: Announcement['id']) => void;
  onReadAll: () => void;
}) {
  const [tab, setTab] = useState<Tab>('all');
  const rows = tab === 'all' ? announcements : unread;
  const isUnread = (a: Announcement) => unread.includes(a);
  const ids = useId();
  const tabId = (t: Tab) => `${ids}-tab-${t}`;
  const tabRefs = useRef<Partial<Record<Tab, HTMLButtonElement | null>>>({});
  const onTabKey = (e: KeyboardEvent) => {
    const next = tabAfterKey(TABS, tab, e.key);
    if (!next) return;
    e.preventDefault();
    setTab(next);
    tabRefs.current[next]?.focus();
  };

  return (
    <Drawer open={open} onClose={onClose} placement="right" width={340} title="消息中心" className="nv-home-drawer">
      <div className="nv-home-msg-bar">
        <div role="tablist" aria-label="消息" className="nv-home-msg-tabs" onKeyDown={onTabKey}>
          {(
            [
              ['all', `全部 ${announcements.length}`],
              ['unread', unread.length ? `未读 ${unread.length}` : '未读'],
            ] as const
          ).map(([key, label]) => (
            <button
              key={key}
              ref={(el) => {
                tabRefs.current[key] = el;
              }}
              id={tabId(key)}
              type="button"
              role="tab"
              aria-selected={tab === key}
              aria-controls={`${ids}-panel`}
              tabIndex={tab === key ? 0 : -1}
              className={`nv-home-msg-tab${tab === key ? ' is-active' : ''}`}
              onClick={() => setTab(key)}
            >
              {label}
            </button>
          ))}
        </div>
        {unread.length ? (
          <button type="button" className="nv-home-link-btn" onClick={onReadAll}>
            全部已读
          </button>
        ) : null}
      </div>
      <div role="tabpanel" id={`${ids}-panel`} aria-labelledby={tabId(tab)}>
        {rows.length === 0 ? (
          <div className="nv-home-msg-empty">{tab === 'all' ? '暂无公告' : '暂无未读公告'}</div>
        ) : (
          <>
            <ul className="nv-home-msgs">
              {rows.map((a) => (
                <li key={a.id}>
                  <button type="button" className="nv-home-msg" onClick={() => onRead(a.id)}>
                    <span className="nv-home-msg-kind">
                      {a.kind}
                      {isUnread(a) ? <span className="nv-home-msg-dot" role="img" aria-label="未读" /> : null}
                    </span>
                    <span className="nv-home-msg-body">{a.body}</span>
                  </button>
                </li>
              ))}
            </ul>
            <div className="nv-home-msg-end">没有更多消息了</div>
          </>
        )}
      </div>
    </Drawer>
  );
}
