// Browser preview only: traffic and announcements as the service would send them.
const DAY = 86400000;
const GiB = 1024 ** 3;

function day(offset: number): string {
  const d = new Date(Date.now() - offset * DAY);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

export const SAMPLE_TRAFFIC = [1.2, 0.8, 2.4, 1.9, 3.1, 2.2, 1.6].map((g, i) => ({ date: day(6 - i), traffic: g * GiB }));

export const SAMPLE_DASH_DATA = {
  page_info: {
    notice: [
      { id: 3, title: '系统维护', content: '示例：部分节点将于周六凌晨维护，期间隧道会短暂离线。' },
      { id: 2, title: '新节点上线', content: '示例：香港 CN2 节点已上线。' },
      { id: 1, title: '', content: '示例：每日签到可领取流量奖励。' },
    ],
  },
};
