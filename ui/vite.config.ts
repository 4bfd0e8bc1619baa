/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The backend serves dist/ as fixed files under a strict CSP, so the output is
// kept to one script, one stylesheet and real font files, with predictable names.
export default defineConfig({
  base: '/',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // Fonts must stay files: a data: URL would need a looser font-src.
    assetsInlineLimit: 0,
    // The whole interface is one script by design, so the splitting advice does not apply.
    chunkSizeWarningLimit: 2048,
    cssCodeSplit: false,
    // The polyfill is an inline script, which script-src 'self' forbids.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        codeSplitting: false,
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
