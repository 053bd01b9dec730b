import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { invoke, windowLabel } from './lib/bridge';

function Skeleton() {
  const [version, setVersion] = useState('…');
  useEffect(() => {
    invoke<string>('app_version').then(
      (v) => setVersion(String(v)),
      (e) => setVersion(`错误：${String(e)}`),
    );
  }, []);
  return (
    <div style={{ padding: 24, fontFamily: 'sans-serif' }}>
      <h1>Norvane</h1>
      <p>窗口：{window.__NORVANE__?.window.label ?? windowLabel()}</p>
      <p>版本：{version}</p>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Skeleton />
  </StrictMode>,
);
