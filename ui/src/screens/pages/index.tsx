import { useParams } from 'react-router-dom';
import { Placeholder } from './Placeholder';

export const HomePage = () => <Placeholder title="首页" />;
export const TunnelsPage = () => <Placeholder title="隧道" />;
export function TunnelDetailPage() {
  const { tunnelId } = useParams();
  return <Placeholder title="隧道详情" subtitle={tunnelId} />;
}
export const DomainsPage = () => <Placeholder title="域名" />;
export const StorePage = () => <Placeholder title="商店" />;
export const SettingsPage = () => <Placeholder title="设置" />;
