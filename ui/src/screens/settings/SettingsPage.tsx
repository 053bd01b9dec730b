import { Placeholder } from '../../components/Placeholder';

export function SettingsPage() {
  return <Placeholder title="设置" />;
}
