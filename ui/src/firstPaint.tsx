// Build time only: draws each window's first screen in both themes, with the kit's styles
// for them, so the served page paints before its script has run. The app's first render
// draws the same screens, so taking over shows no change.
import { StyleProvider, createCache, extractStyle } from '@ant-design/cssinjs';
import { App as AntApp, ConfigProvider } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import type { ReactNode } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { TitleBar } from './components/WindowChrome';
import { kitTheme } from './lib/kitTheme';
import { ConsoleSkeleton } from './screens/console/ConsoleFrame';
import { LoginFrame, LoginIntro } from './screens/login/LoginScreen';

type WindowLabel = 'login' | 'console';

function Screen({ label, dark }: { label: WindowLabel; dark: boolean }): ReactNode {
  // The same wrappers as the app's root, so the kit's classes and the layout match.
  return (
    <ConfigProvider theme={kitTheme(dark)} locale={zhCN} button={{ autoInsertSpace: false }}>
      <AntApp className="nv-app">
        <div className={`nv-window is-${label}`}>
          {label === 'console' ? (
            <ConsoleSkeleton />
          ) : (
            <LoginFrame>
              <LoginIntro dark={dark} />
            </LoginFrame>
          )}
          <TitleBar />
        </div>
      </AntApp>
    </ConfigProvider>
  );
}

/** A selector list split at its own commas, not those inside :is(), :not() or attributes. */
function selectors(list: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let from = 0;
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c === '(' || c === '[') depth++;
    else if (c === ')' || c === ']') depth--;
    else if (c === ',' && depth === 0) {
      out.push(list.slice(from, i));
      from = i + 1;
    }
  }
  out.push(list.slice(from));
  return out;
}

const NOT = /:not\((?:[^()]|\([^()]*\))*\)/g;
const CLASS = /\.(-?[_a-zA-Z][\w-]*)/g;

/**
 * The kit's styles a drawing needs: a rule stays when one of its selectors names only
 * classes the markup carries. The kit registers every variant of a component (the button
 * alone brings ~100 KB); the app injects them all itself once it runs. At-rules stay whole.
 */
export function stylesFor(markup: string, css: string): string {
  const used = new Set<string>();
  for (const m of markup.matchAll(/class="([^"]*)"/g)) for (const c of m[1].split(/\s+/)) if (c) used.add(c);
  let out = '';
  let i = 0;
  while (i < css.length) {
    const open = css.indexOf('{', i);
    if (open < 0) break;
    let depth = 1;
    let close = open + 1;
    while (close < css.length && depth > 0) {
      if (css[close] === '{') depth++;
      else if (css[close] === '}') depth--;
      close++;
    }
    const prelude = css.slice(i, open).trim();
    const block = css.slice(open, close);
    if (prelude.startsWith('@')) out += prelude + block;
    else {
      // A class under :not() is one the element need not carry.
      const named = (sel: string) => [...sel.replace(NOT, '').matchAll(CLASS)].map((m) => m[1]);
      const kept = selectors(prelude).filter((sel) => named(sel).every((c) => used.has(c)));
      if (kept.length) out += kept.join(',') + block;
    }
    i = close;
  }
  return out;
}

export function renderFirstScreens(): { html: string; css: string } {
  let html = '';
  let css = '';
  for (const dark of [false, true]) {
    const theme = dark ? 'dark' : 'light';
    const cache = createCache();
    let drawn = '';
    for (const label of ['login', 'console'] as const) {
      const markup = renderToStaticMarkup(
        <StyleProvider cache={cache}>
          <Screen label={label} dark={dark} />
        </StyleProvider>,
        // Four drawings share the page: their gradient and pattern ids must not meet.
        { identifierPrefix: `nvf-${label}-${theme}-` },
      );
      drawn += `<div class="nv-first is-${label}-${theme}" aria-hidden="true">${markup}</div>`;
    }
    html += drawn;
    css += stylesFor(drawn, extractStyle(cache, { plain: true }));
  }
  return { html, css };
}
