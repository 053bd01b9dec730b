import './styles/fonts.css';
import './styles/tokens.css';
import './styles/app.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Root } from './Root';
import { installEnvironment } from './lib/environment';
import { initTheme, parseThemeMode, setTheme } from './lib/theme';
import { inDesktopShell, windowLabel } from './lib/bridge';
import { loadWindow } from './windows';

installEnvironment();
if (!inDesktopShell) {
  // Preview aid: ?theme=dark|light|system picks the stored mode.
  const t = new URLSearchParams(location.search).get('theme');
  if (t) setTheme(parseThemeMode(t));
}
initTheme();

const label = windowLabel() === 'console' ? 'console' : 'login';
// The window's code arrives before the first render, so the page never draws an empty frame
// between the markup it was served with and the window itself.
void loadWindow(label).then((Window) =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Root label={label} window={Window} />
    </StrictMode>,
  ),
);
