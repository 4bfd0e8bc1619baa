import { spawn, type ChildProcess } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { expect, test, type Page } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { prepareLook } from './support/spec';

// The picker's Tavio Cloud entry against the fake identity service: the backend acts as the
// browser (TAVIO_TEST_BROWSER=follow), so signing in runs the real PKCE exchange, the loopback
// listener on 127.0.0.1:52847 and the cloud link, and ends on the account's cloud profile.

const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
let identity: ChildProcess;
let identityUrl: string;
let app: RunningApp;

test.use({ viewport: { width: 1280, height: 800 } });

test.beforeAll(async () => {
  const bin = path.resolve(UI_DIR, process.env.TAVIO_BIN ?? '../build/tavio');
  identity = spawn(path.join(path.dirname(bin), 'tavio_fake_identity'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  identityUrl = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the fake identity service did not start')), 10_000);
    createInterface({ input: identity.stdout! }).on('line', (line) => {
      const m = /^Fake identity service on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]!);
      }
    });
    identity.once('error', reject);
  });
  app = await startApp({
    env: {
      TAVIO_TEST_IDENTITY_URL: identityUrl,
      TAVIO_TEST_BROWSER: 'follow',
      TAVIO_TEST_CREDENTIALS: 'memory',
    },
  });
});

test.afterAll(async () => {
  await app?.stop();
  identity?.stdin?.end();
  identity?.kill();
});

const cloudEntry = (page: Page) => page.locator('[data-cloud-state]');

test('signing in from the picker ends on the account’s cloud profile, and the next visit continues', async ({
  page,
}, testInfo) => {
  // Six page loads and five axe runs: more than the default on a busy machine.
  test.setTimeout(120_000);
  await prepareLook(page, app.token, 'en', 'light');
  await page.goto(app.origin + '/picker');
  await expect(cloudEntry(page)).toHaveAttribute('data-cloud-state', 'sign-in');
  await expectNoSeriousAxeViolations(page);

  await cloudEntry(page).getByRole('button', { name: 'Log in with Tavio Cloud' }).click();
  // The sign-in comes back through the listener; the frame then goes home, which sends the new,
  // empty profile on to its onboarding.
  await expect(page).toHaveURL(/\/(onboarding)?$/, { timeout: 15_000 });
  const profile = await call(app, 'get_active_profile');
  expect(profile.value).toMatchObject({ kind: 'cloud-linked', label: 'ada@example.com', is_signed_in: true });
  const session = await call(app, 'get_auth_session');
  expect(session.value).toEqual({ status: 'LoggedIn', email: 'ada@example.com', name: 'Ada Lovelace' });

  // Back at the picker the stored session is offered, in both languages and themes.
  for (const [language, theme] of [
    ['en', 'light'],
    ['fr', 'dark'],
    ['en', 'dark'],
    ['fr', 'light'],
  ] as const) {
    const other = await page.context().newPage();
    await prepareLook(other, app.token, language, theme);
    await other.goto(app.origin + '/picker?from=switch');
    await expect(cloudEntry(other)).toHaveAttribute('data-cloud-state', 'continue');
    await other.evaluate(() => document.fonts.ready);
    const shot = testInfo.outputPath(`picker-cloud-${language}-${theme}.png`);
    await other.screenshot({ path: shot });
    await testInfo.attach(`picker-cloud-${language}-${theme}`, { path: shot, contentType: 'image/png' });
    await expectNoSeriousAxeViolations(other);
    await other.close();
  }

  await page.goto(app.origin + '/picker?from=switch');
  await cloudEntry(page).getByRole('button', { name: 'Continue as ada@example.com' }).click();
  await expect(page).toHaveURL(/\/(onboarding)?$/);
  expect((await call(app, 'get_active_profile')).value).toMatchObject({ kind: 'cloud-linked', is_signed_in: true });

  // After signing out the picker offers the sign-in again.
  expect((await call(app, 'sign_out')).ok).toBe(true);
  await page.goto(app.origin + '/picker?from=switch');
  await expect(cloudEntry(page)).toHaveAttribute('data-cloud-state', 'sign-in');
});
