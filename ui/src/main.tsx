import './styles/fonts.css';
import './styles/tokens.css';
import './styles/app.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Root } from './Root';
import { installEnvironment } from './lib/environment';
import { initTheme, parseThemeMode, setTheme } from './lib/theme';
import { inDesktopShell } from './lib/bridge';

installEnvironment();
if (!inDesktopShell) {
  // Preview aid: ?theme=dark|light|system picks the stored mode.
  const t = new URLSearchParams(location.search).get('theme');
  if (t) setTheme(parseThemeMode(t));
}
initTheme();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
