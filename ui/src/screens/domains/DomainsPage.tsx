import { Placeholder } from '../../components/Placeholder';

export function DomainsPage() {
  return <Placeholder title="域名" />;
}
