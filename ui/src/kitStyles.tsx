// Build time only: the kit's styles for the components the console's frame and home page
// use, one sheet per theme, each with the kit's own map of what it holds. The head script
// adds the sheet of the window's theme; the kit then finds those components' styles there
// instead of writing and injecting them while the first page renders. Anything else (other
// pages' components, the other theme after a switch) is styled by the kit as it runs, as before.
import { StyleProvider, createCache, extractStyle } from '@ant-design/cssinjs';
import { App as AntApp, Button, ConfigProvider, Drawer, Modal, Popover, Spin, Tooltip } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import { renderToStaticMarkup } from 'react-dom/server';
import { kitTheme } from './lib/kitTheme';

function FirstPageComponents({ dark }: { dark: boolean }) {
  // The same provider as the app's root: the kit keys each style by its theme.
  return (
    <ConfigProvider theme={kitTheme(dark)} locale={zhCN} button={{ autoInsertSpace: false }}>
      <AntApp className="nv-app">
        <Button />
        <Spin />
        <Tooltip title="-" open>
          <span />
        </Tooltip>
        <Popover content="-" open>
          <span />
        </Popover>
        <Modal open />
        <Drawer open />
      </AntApp>
    </ConfigProvider>
  );
}

export function renderKitStyles(): { light: string; dark: string } {
  const sheet = (dark: boolean) => {
    const cache = createCache();
    renderToStaticMarkup(
      <StyleProvider cache={cache}>
        <FirstPageComponents dark={dark} />
      </StyleProvider>,
    );
    return extractStyle(cache, { plain: true });
  };
  return { light: sheet(false), dark: sheet(true) };
}
