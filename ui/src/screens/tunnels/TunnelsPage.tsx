import { Placeholder } from '../../components/Placeholder';

export function TunnelsPage() {
  return <Placeholder title="隧道" />;
}
