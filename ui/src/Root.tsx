import { App as AntApp, ConfigProvider } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import { useEffect, useMemo, useState } from 'react';
import { TitleBar, ResizeEdges, installDragRegions } from './components/WindowChrome';
import { inDesktopShell } from './lib/bridge';
import { kitTheme } from './lib/kitTheme';
import { useTheme } from './lib/theme';
import { setToastInstance } from './lib/toast';
import { setPreviewSwitch } from './lib/wiring';
import { loadWindow, type WindowComponent, type WindowLabel } from './windows';

function ToastBinder() {
  const { message } = AntApp.useApp();
  useEffect(() => {
    setToastInstance(message);
    return () => setToastInstance(null);
  }, [message]);
  return null;
}

export function Root({ label: firstLabel, window: firstWindow }: { label: WindowLabel; window: WindowComponent }) {
  const { dark } = useTheme();
  const config = useMemo(() => kitTheme(dark), [dark]);
  // Inside the shell the label is fixed for the page's life; the preview switches itself,
  // loading the other window's code first.
  const [shown, setShown] = useState<{ label: WindowLabel; Window: WindowComponent }>({
    label: firstLabel,
    Window: firstWindow,
  });
  const switchTo = (label: WindowLabel) => {
    void loadWindow(label).then((Window) => setShown({ label, Window }));
  };
  useEffect(() => {
    if (!inDesktopShell) setPreviewSwitch(switchTo);
    return installDragRegions();
  }, []);
  const isConsole = shown.label === 'console';
  const Window = shown.Window;

  return (
    <ConfigProvider theme={config} locale={zhCN} button={{ autoInsertSpace: false }}>
      <AntApp message={{ top: 24, maxCount: 3 }} className="nv-app">
        <ToastBinder />
        <div className={`nv-window ${isConsole ? 'is-console' : 'is-login'}`}>
          <Window onPreviewSuccess={() => switchTo('console')} />
          <TitleBar />
          {isConsole ? <ResizeEdges /> : null}
        </div>
      </AntApp>
    </ConfigProvider>
  );
}
