import type { CSSProperties, ReactElement } from 'react';

// Line drawings on a 24-unit grid; stroke colour follows the text.
const P = (d: string) => <path d={d} />;
const C = (cx: number, cy: number, r: number) => <circle cx={cx} cy={cy} r={r} />;

const ICONS = {
  home: <>{P('M3.5 10.5 12 3.8l8.5 6.7')}{P('M5.5 9v10.5a1 1 0 0 0 1 1h4v-6h3v6h4a1 1 0 0 0 1-1V9')}</>,
  tunnel: <>{P('M3 20V11a9 9 0 0 1 18 0v9')}{P('M7.5 20v-8a4.5 4.5 0 0 1 9 0v8')}{P('M2 20h20')}</>,
  server: <><rect x="3.5" y="4" width="17" height="7" rx="2" /><rect x="3.5" y="13" width="17" height="7" rx="2" />{P('M7.5 7.5h.01M7.5 16.5h.01M11 7.5h5M11 16.5h5')}</>,
  store: <>{P('M4 9.5 5.5 4h13L20 9.5')}{P('M4 9.5a2.7 2.7 0 0 0 5.3 0 2.7 2.7 0 0 0 5.4 0 2.7 2.7 0 0 0 5.3 0')}{P('M5 11.5V20h14v-8.5')}{P('M10 20v-4.5h4V20')}</>,
  help: <>{C(12, 12, 9)}{P('M9.5 9.3a2.6 2.6 0 0 1 5 .9c0 1.8-2.5 2.3-2.5 3.8')}{P('M12 17h.01')}</>,
  info: <>{C(12, 12, 9)}{P('M12 11v5.5')}{P('M12 7.8h.01')}</>,
  bell: <>{P('M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15z')}{P('M10 20.5a2.2 2.2 0 0 0 4 0')}</>,
  settings: <>{C(12, 12, 3)}{P('M12 2.8l1.6 2.3 2.8-.4.9 2.6 2.6 1-.4 2.8 2 1.9-2 1.9.4 2.8-2.6 1-.9 2.6-2.8-.4-1.6 2.3-1.6-2.3-2.8.4-.9-2.6-2.6-1 .4-2.8-2-1.9 2-1.9-.4-2.8 2.6-1 .9-2.6 2.8.4z')}</>,
  download: <>{P('M12 4v11')}{P('M7.5 10.5 12 15l4.5-4.5')}{P('M4.5 19.5h15')}</>,
  upload: <>{P('M12 15V4')}{P('M7.5 8.5 12 4l4.5 4.5')}{P('M4.5 19.5h15')}</>,
  crown: <>{P('M4 17.5 3 7.5l5 4 4-6.5 4 6.5 5-4-1 10z')}{P('M5 20.5h14')}</>,
  calCheck: <><rect x="3.5" y="5" width="17" height="15.5" rx="2" />{P('M3.5 10h17M8 3v4M16 3v4')}{P('m9 15 2 2 4-4')}</>,
  shield: <>{P('M12 3.2 19.5 6v5.5c0 4.6-3.1 8-7.5 9.3-4.4-1.3-7.5-4.7-7.5-9.3V6z')}{P('m9 12 2.2 2.2L15.5 10')}</>,
  key: <>{C(8, 15, 4)}{P('M11 12 20 3M16.5 6.5l2.5 2.5M14 9l2 2')}</>,
  link: <>{P('M10 14a4 4 0 0 0 5.7 0l3.1-3.1a4 4 0 0 0-5.7-5.7L11.8 6.5')}{P('M14 10a4 4 0 0 0-5.7 0l-3.1 3.1a4 4 0 0 0 5.7 5.7l1.3-1.3')}</>,
  search: <>{C(11, 11, 6.5)}{P('m16 16 4.5 4.5')}</>,
  plus: <>{P('M12 5v14M5 12h14')}</>,
  refresh: <>{P('M20 11a8 8 0 0 0-14.6-4.4L4 8.5')}{P('M4 4v4.5h4.5')}{P('M4 13a8 8 0 0 0 14.6 4.4l1.4-1.9')}{P('M20 20v-4.5h-4.5')}</>,
  spinner: <>{P('M12 3a9 9 0 1 0 9 9')}</>,
  eye: <>{P('M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z')}{C(12, 12, 3)}</>,
  eyeOff: <>{P('M10.6 5.6A9.6 9.6 0 0 1 12 5.5c6 0 9.5 6.5 9.5 6.5a17 17 0 0 1-2.6 3.4M6.5 7.1C4 8.8 2.5 12 2.5 12s3.5 6.5 9.5 6.5a9 9 0 0 0 4.6-1.2')}{P('M9.9 9.9a3 3 0 0 0 4.2 4.2')}{P('m3 3 18 18')}</>,
  chevR: <>{P('m9.5 6 6 6-6 6')}</>,
  chevD: <>{P('m6 9.5 6 6 6-6')}</>,
  arrowUpRight: <>{P('M7 17 17 7M8.5 7H17v8.5')}</>,
  arrowRight: <>{P('M4.5 12h15M13.5 6l6 6-6 6')}</>,
  activity: <>{P('M3 12h4l2.5-6.5 5 13L17 12h4')}</>,
  bolt: <>{P('M13 2.5 4.5 13.5H12l-1 8 8.5-11H12z')}</>,
  user: <>{C(12, 8, 4)}{P('M4.5 20.5a7.5 7.5 0 0 1 15 0')}</>,
  copy: <><rect x="8.5" y="8.5" width="12" height="12" rx="2" />{P('M15.5 8.5V5.5a2 2 0 0 0-2-2h-8a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h3')}</>,
  gift: <><rect x="3.5" y="8" width="17" height="4.5" rx="1" />{P('M5 12.5V20h14v-7.5M12 8v12')}{P('M12 8C10.5 4 6.5 4.5 7.5 6.7 8.2 8 12 8 12 8zM12 8c1.5-4 5.5-3.5 4.5-1.3C15.8 8 12 8 12 8z')}</>,
  globe: <>{C(12, 12, 9)}{P('M3 12h18')}{P('M12 3c2.5 2.6 3.7 5.6 3.7 9s-1.2 6.4-3.7 9c-2.5-2.6-3.7-5.6-3.7-9S9.5 5.6 12 3z')}</>,
  zap: <>{C(12, 12, 9)}{P('M13 6.5 8.5 13H12l-1 4.5 4.5-6.5H12z')}</>,
  monitor: <><rect x="3" y="4" width="18" height="12.5" rx="2" />{P('M8.5 20.5h7M12 16.5v4')}</>,
  cloud: <>{P('M7 18.5a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 11.5 1.6A3.8 3.8 0 0 1 17.5 18.5z')}</>,
  power: <>{P('M12 3v8.5')}{P('M7 6.2a7.5 7.5 0 1 0 10 0')}</>,
  play: <>{P('M7.5 5v14l11-7z')}</>,
  stopsq: <><rect x="6" y="6" width="12" height="12" rx="2" /></>,
  route: <>{C(6, 18, 2.5)}{C(18, 6, 2.5)}{P('M8.5 18H15a3.5 3.5 0 0 0 0-7H9a3.5 3.5 0 0 1 0-7h6.5')}</>,
  signal: <>{P('M5 20v-4M10 20v-8M15 20V8M20 20V4')}</>,
  clock: <>{C(12, 12, 9)}{P('M12 7v5l3.5 2')}</>,
  dots: <>{P('M5.5 12h.01M12 12h.01M18.5 12h.01')}</>,
  layers: <>{P('M12 3.5 21 8l-9 4.5L3 8z')}{P('m3 12 9 4.5 9-4.5')}{P('m3 16 9 4.5 9-4.5')}</>,
  external: <>{P('M14 4h6v6M20 4l-9 9')}{P('M18 14v4.5a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 4 18.5v-11A1.5 1.5 0 0 1 5.5 6H10')}</>,
  check: <>{P('m5 12.5 4.5 4.5L19 7.5')}</>,
  plug: <>{P('M9 3v5M15 3v5')}{P('M6.5 8h11v3a5.5 5.5 0 0 1-11 0z')}{P('M12 16.5V21')}</>,
  flame: <>{P('M12 21a6.5 6.5 0 0 0 6.5-6.5c0-4-3-6-4-10-2 1.5-3.5 3.8-3.5 6.5-1-.6-1.7-1.7-2-3C7.3 9.6 5.5 12 5.5 14.5A6.5 6.5 0 0 0 12 21z')}</>,
  trash: <>{P('M4 6.5h16M9.5 6.5V4h5v2.5')}{P('M6 6.5l1 13a1.5 1.5 0 0 0 1.5 1.4h7a1.5 1.5 0 0 0 1.5-1.4l1-13')}{P('M10 11v6M14 11v6')}</>,
  ban: <>{C(12, 12, 9)}{P('m5.6 5.6 12.8 12.8')}</>,
  expand: <>{P('M14.5 4H20v5.5M9.5 20H4v-5.5M20 4l-6.5 6.5M4 20l6.5-6.5')}</>,
  shrink: <>{P('M19.5 10H14V4.5M4.5 14H10v5.5M14 10l6.5-6.5M10 14l-6.5 6.5')}</>,
  book: <>{P('M4.5 5A1.5 1.5 0 0 1 6 3.5h13.5v15H6A1.5 1.5 0 0 0 4.5 20z')}{P('M4.5 20A1.5 1.5 0 0 0 6 21.5h13.5v-3')}{P('M9 8h6')}</>,
} satisfies Record<string, ReactElement>;

export type IconName = keyof typeof ICONS;
export const ICON_NAMES = Object.keys(ICONS) as IconName[];

export interface IconProps {
  name: IconName;
  size?: number;
  stroke?: number;
  color?: string;
  className?: string;
  style?: CSSProperties;
  title?: string;
}

export function Icon({ name, size = 18, stroke = 1.7, color, className, style, title }: IconProps) {
  const solid = name === 'play' || name === 'stopsq';
  return (
    <svg
      className={['nv-icon', name === 'spinner' ? 'nv-spin' : '', className ?? ''].join(' ').trim()}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={solid ? 'currentColor' : 'none'}
      stroke="currentColor"
      strokeWidth={stroke}
      strokeLinecap="round"
      strokeLinejoin="round"
      style={{ color, flexShrink: 0, ...style }}
      aria-hidden={title ? undefined : true}
      role={title ? 'img' : undefined}
    >
      {title ? <title>{title}</title> : null}
      {ICONS[name]}
    </svg>
  );
}
