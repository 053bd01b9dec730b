import type { IconName } from '../../components/Icon';

export type NavKey = 'home' | 'tunnel' | 'domain' | 'store' | 'settings';

export const NAV_ITEMS: { key: NavKey; icon: IconName; text: string; path: string; footer?: true }[] = [
  { key: 'home', icon: 'home', text: '首页', path: '/' },
  { key: 'tunnel', icon: 'server', text: '隧道', path: '/tunnels' },
  { key: 'domain', icon: 'globe', text: '域名', path: '/domains' },
  { key: 'store', icon: 'store', text: '商店', path: '/store' },
  { key: 'settings', icon: 'settings', text: '设置', path: '/settings', footer: true },
];

export function activeNavKey(pathname: string): NavKey {
  if (pathname.startsWith('/tunnels')) return 'tunnel';
  if (pathname.startsWith('/domains')) return 'domain';
  if (pathname.startsWith('/store')) return 'store';
  if (pathname.startsWith('/settings')) return 'settings';
  return 'home';
}
