/// <reference types="vitest" />
import { createServer, defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';

// The first screen's text is drawn in the system font until the web fonts are in; the
// weights it uses are fetched alongside the script, so the swap mostly happens before
// the first paint.
function preloadFirstFonts(pattern: RegExp): Plugin {
  return {
    name: 'nv-preload-first-fonts',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const files = Object.keys(ctx.bundle ?? {}).filter((f) => pattern.test(f));
        return files.map((f) => ({
          tag: 'link',
          attrs: { rel: 'preload', href: `./${f}`, as: 'font', type: 'font/woff2', crossorigin: '' },
          injectTo: 'head' as const,
        }));
      },
    },
  };
}

/** A module of the app rendered by a throw-away dev server at build time. */
async function renderAtBuild<T>(module: string, render: (mod: never) => T): Promise<T> {
  const server = await createServer({
    configFile: false,
    root: __dirname,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, ws: false },
    optimizeDeps: { noDiscovery: true, include: [] },
    plugins: [react()],
  });
  try {
    return render((await server.ssrLoadModule(module)) as never);
  } finally {
    await server.close();
  }
}

// The page is served with each window's first screen already drawn (both themes, with the
// kit's styles for them), made here by rendering the app's own components; the head
// script picks the one to show, and the app's first render replaces it with the same.
function prerenderFirstScreens(): Plugin {
  return {
    name: 'nv-prerender-first-screens',
    apply: 'build',
    transformIndexHtml: {
      order: 'pre',
      async handler(html) {
        const { html: screens, css } = await renderAtBuild(
          '/src/firstPaint.tsx',
          (mod: typeof import('./src/firstPaint')) => mod.renderFirstScreens(),
        );
        if (!html.includes('<div id="root"></div>')) throw new Error('index.html has no empty #root');
        return {
          html: html.replace('<div id="root"></div>', `<div id="root">${screens}</div>`),
          tags: [{ tag: 'style', attrs: { 'data-nv-first': '' }, children: css, injectTo: 'head' as const }],
        };
      },
    },
  };
}

// The kit's styles for the console's first page, one sheet per theme (src/kitStyles.tsx),
// under fixed names: the head script adds the one for the window's theme.
function kitStyleSheets(): Plugin {
  return {
    name: 'nv-kit-style-sheets',
    apply: 'build',
    async generateBundle() {
      const sheets = await renderAtBuild('/src/kitStyles.tsx', (mod: typeof import('./src/kitStyles')) =>
        mod.renderKitStyles(),
      );
      for (const [theme, source] of Object.entries(sheets))
        this.emitFile({ type: 'asset', fileName: `assets/nv-kit-${theme}.css`, source });
    },
  };
}

// Each window's code is fetched while the shared script still loads: the head script
// reads this window's list and adds module preloads for it (the CSP allows no inline script).
function preloadWindowChunks(windows: Record<string, string[]>): Plugin {
  return {
    name: 'nv-preload-window-chunks',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const chunks = Object.values(ctx.bundle ?? {}).filter((c) => c.type === 'chunk');
        const entry = chunks.find((c) => c.isEntry);
        return Object.entries(windows).map(([label, modules]) => {
          const files = new Set<string>();
          const add = (fileName: string) => {
            const c = chunks.find((x) => x.fileName === fileName);
            if (!c || c === entry || files.has(fileName)) return;
            files.add(fileName);
            c.imports.forEach(add);
          };
          for (const m of modules) {
            const c = chunks.find((x) => x.moduleIds.some((id) => id.endsWith(m)));
            if (!c) throw new Error(`no chunk holds ${m}`);
            add(c.fileName);
          }
          return {
            tag: 'meta',
            attrs: { name: `nv-preload-${label}`, content: [...files].map((f) => `./${f}`).join(' ') },
            injectTo: 'head-prepend' as const,
          };
        });
      },
    },
  };
}

export default defineConfig({
  plugins: [
    react(),
    kitStyleSheets(),
    prerenderFirstScreens(),
    preloadWindowChunks({
      login: ['/src/screens/login/LoginWindow.tsx'],
      // A console opens on its home page.
      console: ['/src/screens/console/ConsoleWindow.tsx', '/src/screens/home/HomePage.tsx', '/src/screens/home/loader.ts'],
    }),
    preloadFirstFonts(/geist-sans-latin-(400|600|700)-normal-[\w-]+\.woff2$/),
  ],
  // The shell serves the page from its own scheme; relative paths keep the
  // build independent of the origin.
  base: './',
  build: {
    outDir: 'dist',
    // The polyfill is an inline script, which the page's CSP refuses.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2000,
  },
  server: { port: 1420, strictPort: true },
  // `vite preview` serves the build under the same policy the shell sends.
  preview: {
    port: 1420,
    strictPort: true,
    headers: {
      'Content-Security-Policy':
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; font-src 'self' data:; object-src 'none'; base-uri 'self'; frame-ancestors 'none'",
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
