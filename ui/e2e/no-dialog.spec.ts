import { expect, test, type Page } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, passGuards } from './support/backend';
import { inEveryLook } from './support/spec';

// The browser shell started without TAVIO_DIALOG_ANSWERS has no file dialog to open: saving or
// restoring a backup and adding a picture say where files can be chosen instead of ending silently.

const SAID = {
  en: 'File choosing is available in the desktop window.',
  fr: 'Le choix de fichiers est offert dans la fenêtre de bureau.',
};

let app: RunningApp;

test.beforeAll(async () => {
  app = await startApp();
  await passGuards(app);
  const created = await call(app, 'create_project', { name: 'Canoe', target_cents: 100_000 });
  expect(created.ok).toBe(true);
});

test.afterAll(async () => {
  await app?.stop();
});

const projectItem = (page: Page) =>
  page.locator('#surface-main').getByRole('listitem').filter({ has: page.getByRole('heading', { name: 'Canoe' }) });

test('backup export and the picture picker say that files are chosen in the desktop window', async ({ page }) => {
  await page.goto(app.url.replace(/\/#/, '/settings/ai-provider?section=data#'));
  const backup = page.getByRole('region', { name: 'Backup' });
  await backup.getByRole('button', { name: 'Save a backup' }).click();
  // Said as information: nothing failed.
  await expect(backup.getByRole('status')).toHaveText(SAID.en);
  await expect(backup.getByRole('alert')).toHaveCount(0);

  // Restoring says the same at once, without a confirmation first.
  const restore = page.getByRole('region', { name: 'Restore' });
  await restore.getByRole('button', { name: 'Restore from a backup' }).click();
  await expect(restore.getByRole('status')).toHaveText(SAID.en);
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await expect(restore.getByRole('alert')).toHaveCount(0);

  await page.goto(`${app.origin}/wealth/projects`);
  const item = projectItem(page);
  await item.getByRole('button', { name: 'Add an image' }).click();
  await expect(item.getByRole('alert')).toHaveText(SAID.en);
  await expectNoSeriousAxeViolations(page);
});

test('the refusal beside the picture button in both languages and themes', async ({ page }) => {
  // Loads the token into the session first.
  await page.goto(app.url);
  await inEveryLook(page, async (language, theme) => {
    await page.goto(`${app.origin}/wealth/projects`);
    const item = projectItem(page);
    await item.getByRole('button', { name: language === 'en' ? 'Add an image' : 'Ajouter une image' }).click();
    await expect(item.getByRole('alert')).toHaveText(SAID[language]);
    await page.screenshot({ path: test.info().outputPath(`no-dialog-${language}-${theme}.png`) });
  });
});
