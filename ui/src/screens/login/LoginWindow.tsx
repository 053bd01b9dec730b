import { useEffect, useState } from 'react';
import { installLoginWiring } from '../../lib/wiring';
import { LoginScreen } from './LoginScreen';

export function LoginWindow({ onPreviewSuccess }: { onPreviewSuccess: () => void }) {
  const [generation, setGeneration] = useState(0);
  useEffect(() => installLoginWiring(() => setGeneration((g) => g + 1)), []);
  return <LoginScreen key={generation} onSuccess={onPreviewSuccess} />;
}
