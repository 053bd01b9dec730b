import { App as AntApp, ConfigProvider, theme as antTheme, type ThemeConfig } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import { useEffect, useMemo, useState } from 'react';
import { RouterProvider } from 'react-router-dom';
import { TitleBar, ResizeEdges, installDragRegions } from './components/WindowChrome';
import { inDesktopShell, windowLabel } from './lib/bridge';
import { useTheme } from './lib/theme';
import { setToastInstance } from './lib/toast';
import { installConsoleWiring, installLoginWiring, setPreviewSwitch } from './lib/wiring';
import { consoleRouter } from './screens/console/router';
import { LoginScreen } from './screens/login/LoginScreen';

const FONT = 'var(--nv-font)';
const MONO = 'var(--nv-mono)';

export function kitTheme(dark: boolean): ThemeConfig {
  const base = {
    colorPrimary: '#1677FF',
    fontFamily: FONT,
    fontFamilyCode: MONO,
    lineWidthFocus: 0,
  };
  if (!dark) return { algorithm: antTheme.defaultAlgorithm, token: base };
  return {
    algorithm: antTheme.darkAlgorithm,
    token: {
      ...base,
      colorBgElevated: '#171b24',
      colorBgContainer: '#171b24',
      colorBgLayout: '#0f131b',
      colorBorder: '#2b313d',
      colorBorderSecondary: '#20242e',
    },
  };
}

function ToastBinder() {
  const { message } = AntApp.useApp();
  useEffect(() => {
    setToastInstance(message);
    return () => setToastInstance(null);
  }, [message]);
  return null;
}

function ConsoleWindow() {
  useEffect(() => installConsoleWiring(), []);
  return <RouterProvider router={consoleRouter()} future={{ v7_startTransition: true }} />;
}

function LoginWindow({ onPreviewSuccess }: { onPreviewSuccess: () => void }) {
  const [generation, setGeneration] = useState(0);
  useEffect(() => installLoginWiring(() => setGeneration((g) => g + 1)), []);
  return <LoginScreen key={generation} onSuccess={onPreviewSuccess} />;
}

export function Root() {
  const { dark } = useTheme();
  const config = useMemo(() => kitTheme(dark), [dark]);
  // Inside the shell the label is fixed for the page's life; the preview switches itself.
  const [label, setLabel] = useState(() => windowLabel());
  useEffect(() => {
    if (!inDesktopShell) setPreviewSwitch((l) => setLabel(l));
    return installDragRegions();
  }, []);
  const isConsole = label === 'console';

  return (
    <ConfigProvider theme={config} locale={zhCN} button={{ autoInsertSpace: false }}>
      <AntApp message={{ top: 24, maxCount: 3 }} className="nv-app">
        <ToastBinder />
        <div className={`nv-window ${isConsole ? 'is-console' : 'is-login'}`}>
          {isConsole ? <ConsoleWindow /> : <LoginWindow onPreviewSuccess={() => setLabel('console')} />}
          <TitleBar />
          {isConsole ? <ResizeEdges /> : null}
        </div>
      </AntApp>
    </ConfigProvider>
  );
}
