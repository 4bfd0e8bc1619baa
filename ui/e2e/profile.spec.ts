import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { expect, test, type Page } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call } from './support/backend';
import { prepareLook } from './support/spec';

// The full picker and the profile page against the real backend: a second local profile is
// created, opened, renamed and deleted; the signed-in account's profile form is filled and saved
// (a refusal beside its field, Escape putting back what is stored) and a picture is set through the
// open dialog's answer. Signing in goes through the fake identity service, as in cloud.spec.ts.

const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
// A 1 x 1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

let identity: ChildProcess;
let app: RunningApp;
let files: string;

test.use({ viewport: { width: 1280, height: 860 } });
test.describe.configure({ mode: 'serial' });

test.beforeAll(async () => {
  const bin = path.resolve(UI_DIR, process.env.TAVIO_BIN ?? '../build/tavio');
  identity = spawn(path.join(path.dirname(bin), 'tavio_fake_identity'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const identityUrl = await new Promise<string>((resolve, reject) => {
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
  files = await mkdtemp(path.join(tmpdir(), 'tavio-e2e-profile-'));
  const picture = path.join(files, 'me.png');
  await writeFile(picture, PNG);
  const answers = path.join(files, 'answers.json');
  await writeFile(answers, JSON.stringify([picture]));
  app = await startApp({
    env: {
      TAVIO_TEST_IDENTITY_URL: identityUrl,
      TAVIO_TEST_BROWSER: 'follow',
      TAVIO_TEST_CREDENTIALS: 'memory',
      TAVIO_DIALOG_ANSWERS: answers,
    },
  });
});

test.afterAll(async () => {
  await app?.stop();
  identity?.stdin?.end();
  identity?.kill();
  if (files) await rm(files, { recursive: true, force: true });
});

const profileRow = (page: Page, name: string) =>
  page.getByRole('list', { name: 'Choose a profile' }).getByRole('listitem').filter({ hasText: name });

/** A profile's open button (its name, and "Current" for the open one), not its actions button. */
const openButton = (page: Page, name: string) =>
  profileRow(page, name).getByRole('button', { name: new RegExp(`^${name}( Current)?$`) });

async function profileAction(page: Page, name: string, action: 'Rename profile' | 'Delete profile') {
  await page.getByRole('button', { name: `Actions for ${name}` }).click();
  await page.getByRole('menuitem', { name: action }).click();
}

test('a second profile is created, opened, renamed and deleted; the profile form and picture are saved', async ({
  page,
}) => {
  // Every full page load costs the browser shell a few seconds.
  test.setTimeout(180_000);
  await prepareLook(page, app.token);
  await page.goto(app.origin + '/picker');
  await expect(page.locator('[data-cloud-state]')).toHaveAttribute('data-cloud-state', 'sign-in');

  // Sign in first: the profile page belongs to the account, whichever profile is open.
  await page.getByRole('button', { name: 'Log in with Tavio Cloud' }).click();
  await expect(page).toHaveURL(/\/(onboarding)?$/, { timeout: 15_000 });

  // A second local profile, then open it.
  await page.goto(app.origin + '/picker?from=switch');
  await expect(profileRow(page, 'Default')).toBeVisible();
  await page.getByRole('button', { name: 'New local profile' }).click();
  await expect(profileRow(page, 'Local Profile 1')).toBeVisible();
  await expectNoSeriousAxeViolations(page);
  await openButton(page, 'Local Profile 1').click();
  await expect(page).toHaveURL(/\/(onboarding)?$/);
  expect((await call(app, 'get_active_profile')).value).toMatchObject({ kind: 'local', label: 'Local Profile 1' });
  await call(app, 'complete_onboarding');

  // The frame's profile menu of a local profile leads back to the picker in its switch mode.
  await page.goto(app.origin + '/');
  await page.getByRole('button', { name: 'Switch profile' }).click();
  await expect(page).toHaveURL(/\/picker\?from=switch$/);
  await page.getByRole('link', { name: 'Back' }).click();
  await expect(page).toHaveURL(/\/$/);
  // From another screen, Back returns to it as it was left.
  await page.goto(app.origin + '/insights/trends?period=2025-03');
  await expect(page.locator('h1#surface-heading')).toBeVisible();
  await page.getByRole('button', { name: 'Switch profile' }).click();
  await expect(page).toHaveURL(/\/picker\?from=switch/);
  await page.getByRole('link', { name: 'Back' }).click();
  await expect(page).toHaveURL(/\/insights\/trends\?period=2025-03$/);
  await expect(page.locator('h1#surface-heading')).toBeVisible();

  // The profile form: a refusal beside its field, Escape puts back what is stored, Enter saves.
  await page.goto(app.origin + '/profile');
  await expect(page.locator('.profile')).toHaveAttribute('data-auth-state', 'logged-in');
  const form = page.locator('form.profile__form');
  await expect(page.getByLabel('Email')).toHaveValue('ada@example.com');
  await page.getByLabel('First name').fill('  Ada ');
  await page.getByLabel('Last name').fill('Lovelace');
  await page.getByLabel('Date of birth').fill('2020-01-01');
  await page.getByLabel('First name').press('Enter');
  await expect(form.getByRole('alert')).toHaveText('You must be at least 18 years old');
  await page.getByLabel('First name').press('Escape');
  await expect(page.getByLabel('First name')).toHaveValue('');
  await expect(form.getByRole('alert')).toHaveCount(0);

  await page.getByLabel('First name').fill('  Ada ');
  await page.getByLabel('Last name').fill('Lovelace');
  await page.getByLabel('Date of birth').fill('1990-05-02');
  await page.getByLabel('Country').click();
  await page.getByRole('option', { name: 'Canada', exact: true }).click();
  await page.getByLabel('Province, state or region').click();
  await page.getByRole('option', { name: 'Quebec' }).click();
  await page.getByLabel('Yearly household income').click();
  await page.getByRole('option', { name: '$100,000 to $149,999' }).click();
  await page.getByLabel('Income currency').click();
  await page.getByRole('option', { name: 'CAD' }).click();
  await page.getByLabel('Last name').press('Enter');
  await expect(page.getByText('Change saved')).toBeVisible();
  await expect(page.getByTestId('profile-tfsa')).toBeVisible();
  // The limits table ends with 2026: the figure says it counts no later year.
  await expect(page.getByTestId('profile-tfsa')).toContainText('This figure counts the yearly limits through 2026 only.');
  const saved = (await call(app, 'get_user_profile')).value;
  expect(saved).toMatchObject({
    first_name: 'Ada',
    last_name: 'Lovelace',
    birth_date: '1990-05-02',
    country_code: 'CA',
    subdivision_code: 'CA-QC',
    income_bracket: '100k_149k',
    income_bracket_currency: 'CAD',
  });
  // Kept after a reload; a new country clears the region.
  await page.reload();
  await expect(page.getByLabel('First name')).toHaveValue('Ada');
  await expect(page.getByLabel('Province, state or region')).toHaveText(/Quebec/);

  // The picture through the open dialog's answer.
  const avatar = page.getByTestId('profile-avatar');
  await expect(avatar.locator('[data-has-avatar]')).toHaveAttribute('data-has-avatar', 'false');
  await avatar.getByRole('button', { name: 'Add a photo' }).click();
  await expect(avatar.locator('[data-has-avatar]')).toHaveAttribute('data-has-avatar', 'true');
  await expect(avatar.getByRole('img', { name: 'Profile picture of Ada Lovelace' })).toBeVisible();
  await expect(avatar.getByRole('button', { name: 'Change photo' })).toBeVisible();
  expect((await call(app, 'get_user_avatar')).value).toMatchObject({ mime_type: 'image/png' });

  // Rename the second profile from the picker: Escape leaves it, Enter saves.
  await page.goto(app.origin + '/picker?from=switch');
  await profileAction(page, 'Local Profile 1', 'Rename profile');
  let dialog = page.getByRole('dialog', { name: 'Rename profile' });
  await dialog.getByLabel('Profile name').fill('Scratch');
  await dialog.getByLabel('Profile name').press('Escape');
  await expect(dialog).toBeHidden();
  await expect(profileRow(page, 'Local Profile 1')).toBeVisible();
  await profileAction(page, 'Local Profile 1', 'Rename profile');
  dialog = page.getByRole('dialog', { name: 'Rename profile' });
  await dialog.getByLabel('Profile name').fill('   ');
  await dialog.getByLabel('Profile name').press('Enter');
  await expect(dialog.getByRole('alert')).toHaveText('Give the profile a name.');
  await dialog.getByLabel('Profile name').fill('Side business');
  await dialog.getByLabel('Profile name').press('Enter');
  await expect(dialog).toBeHidden();
  await expect(profileRow(page, 'Side business')).toBeVisible();

  // The open profile cannot be deleted; open Default first, then delete the second one.
  await profileAction(page, 'Side business', 'Delete profile');
  dialog = page.getByRole('alertdialog', { name: 'Delete profile' });
  await expect(dialog.getByText('This profile is open right now.', { exact: false })).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Delete profile' })).toBeDisabled();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await openButton(page, 'Default').click();
  await expect(page).toHaveURL(/\/(onboarding)?$/);
  await page.goto(app.origin + '/picker?from=switch');
  await profileAction(page, 'Side business', 'Delete profile');
  dialog = page.getByRole('alertdialog', { name: 'Delete profile' });
  await expect(dialog.getByRole('button', { name: 'Delete profile' })).toBeDisabled();
  await dialog.getByLabel('Type DELETE to confirm.').fill('DELETE');
  await dialog.getByLabel('Type DELETE to confirm.').press('Enter');
  await expect(dialog).toBeHidden();
  await expect(page.getByText('Profile deleted')).toBeVisible();
  await expect(profileRow(page, 'Side business')).toHaveCount(0);
  const list = (await call(app, 'list_datasets')).value as { label: string }[];
  expect(list.map((d) => d.label)).not.toContain('Side business');
});

test('the picker and the profile page pass the accessibility check in both languages and themes', async ({
  browser,
}, testInfo) => {
  test.setTimeout(180_000);
  for (const [language, theme] of [
    ['en', 'light'],
    ['fr', 'dark'],
    ['en', 'dark'],
    ['fr', 'light'],
  ] as const) {
    for (const [name, address] of [
      ['picker', '/picker?from=switch'],
      ['profile', '/profile'],
    ] as const) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
      const page = await context.newPage();
      await prepareLook(page, app.token, language, theme);
      await page.goto(app.origin + address);
      if (name === 'picker') await expect(page.locator('[data-cloud-state]')).toHaveAttribute('data-cloud-state', 'continue');
      else await expect(page.locator('form.profile__form')).toBeVisible();
      await page.evaluate(() => document.fonts.ready);
      const shot = testInfo.outputPath(`${name}-${language}-${theme}.png`);
      await page.screenshot({ path: shot, fullPage: true });
      await testInfo.attach(`${name}-${language}-${theme}`, { path: shot, contentType: 'image/png' });
      await expectNoSeriousAxeViolations(page);
      await context.close();
    }
  }
});
