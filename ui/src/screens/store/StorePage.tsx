import { Placeholder } from '../../components/Placeholder';

export function StorePage() {
  return <Placeholder title="商店" />;
}
