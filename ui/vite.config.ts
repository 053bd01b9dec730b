/// <reference types="vitest" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';

// The web fonts are loaded with font-display: block, so text waits for them; without a
// hint their fetch starts only after the first render has laid out the text. The weights
// the first screen of either window draws are fetched alongside the script instead.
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

export default defineConfig({
  plugins: [react(), preloadFirstFonts(/geist-sans-latin-(400|600|700)-normal-[\w-]+\.woff2$/)],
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
