import { defineConfig } from '@playwright/test';

// Runs against the real backend binary (see e2e/support/app.ts) in Debian's
// Chromium; Playwright's own browser downloads are never used.
export default defineConfig({
  testDir: 'e2e',
  workers: 1,
  reporter: 'list',
  forbidOnly: !!process.env.CI,
  retries: 0,
  // Generous limits: on a loaded machine a page, a screenshot or an axe pass can take seconds.
  timeout: 90_000,
  expect: { timeout: 15_000 },
  use: {
    browserName: 'chromium',
    headless: true,
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
    trace: 'retain-on-failure',
  },
});
