import { useParams } from 'react-router-dom';
import { Placeholder } from '../../components/Placeholder';

export function TunnelDetailPage() {
  const { tunnelId } = useParams();
  return <Placeholder title="隧道详情" subtitle={tunnelId} />;
}
