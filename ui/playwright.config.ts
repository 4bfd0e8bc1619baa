import { availableParallelism } from 'node:os';
import { defineConfig } from '@playwright/test';

// The specs that sign in through the fixed loopback listener (127.0.0.1:52847, with the fake
// identity server): they can never run at once, so they share one project of one worker.
const SIGN_IN_SPECS = /(cloud|profile)\.spec\.ts$/;

// Every test starts its own backend on a port of its own with its own data, keyring and XDG
// folders (e2e/support/app.ts), so the other specs run side by side: half the cores, at least 2
// (PLAYWRIGHT_WORKERS or --workers sets another number).
const workers = Number(process.env.PLAYWRIGHT_WORKERS) || Math.max(2, Math.floor(availableParallelism() / 2));

// Runs against the real backend binary (see e2e/support/app.ts) in Debian's
// Chromium; Playwright's own browser downloads are never used.
export default defineConfig({
  testDir: 'e2e',
  workers,
  projects: [
    { name: 'app', testIgnore: SIGN_IN_SPECS },
    { name: 'sign-in', testMatch: SIGN_IN_SPECS, workers: 1 },
  ],
  reporter: 'list',
  // A focused test (`test.only`) left in a spec would quietly skip every other one: refused on
  // every run, not only on CI.
  forbidOnly: true,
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
