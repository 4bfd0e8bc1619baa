/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

/**
 * Names each language's dictionary script on the page (`<meta name="tavio-dictionaries"
 * data-en=… data-fr=…>`), so public/theme.js can start fetching the stored language's one beside
 * the entry script instead of after the entry has loaded and run.
 */
function dictionaryNames(): Plugin {
  return {
    name: 'tavio-dictionary-names',
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        if (!ctx.bundle) return html;
        let attrs = '';
        for (const chunk of Object.values(ctx.bundle)) {
          const language = chunk.type === 'chunk' && chunk.facadeModuleId?.match(/\/src\/i18n\/(en|fr)\.json$/)?.[1];
          if (language) attrs += ` data-${language}="/${chunk.fileName}"`;
        }
        const theme = '<script src="/theme.js"></script>';
        if (!html.includes(theme)) throw new Error('index.html no longer loads theme.js, which reads the dictionary names');
        return html.replace(theme, `<meta name="tavio-dictionaries"${attrs} />\n    ${theme}`);
      },
    },
  };
}

// The backend serves dist/ as fixed files under a strict CSP: one stylesheet,
// real font files, and scripts split so the first screen (the picker, the frame
// and Today) loads alone while every other screen and each language's
// dictionary is a script fetched when first needed.
export default defineConfig({
  base: '/',
  plugins: [react(), dictionaryNames()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // Fonts must stay files: a data: URL would need a looser font-src.
    assetsInlineLimit: 0,
    // The first screen's script is held to 500 kB; a chunk past that is worth a look.
    chunkSizeWarningLimit: 500,
    cssCodeSplit: false,
    // The polyfill is an inline script, which script-src 'self' forbids.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // The shared components and the query hooks are reached through index
      // files; declaring them free of side effects lets each screen's script
      // take the ones it uses instead of the first screen carrying them all.
      treeshake: {
        moduleSideEffects: [{ test: /\/src\/(ui|shell\/queries)\/[^/]+\.tsx?$/, sideEffects: false }],
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    unstubGlobals: true,
    // Generous limits: a loaded two-core machine renders a screen in seconds, not milliseconds.
    setupFiles: ['src/test-setup.ts'],
    testTimeout: 30_000,
  },
});
