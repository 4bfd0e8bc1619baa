import { expect, test, type Page } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, passGuards } from './support/backend';
import { prepareLook, startsIn, testInEveryLook } from './support/spec';

// The browser shell started without TAVIO_DIALOG_ANSWERS has no file dialog to open: saving or
// restoring a backup and adding a picture say where files can be chosen instead of ending silently.
// A file dropped on the import screen says the same: a browser tab is given no path for it.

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

testInEveryLook('the refusal beside the picture button', 60_000, async (page, language, theme) => {
  // The token is in the session before the page starts: a first visit to the token's address could
  // be left before the page had stored it, and the projects would then be asked for without it.
  await prepareLook(page, app.token, language, theme);
  await page.goto(`${app.origin}/wealth/projects`);
  const item = projectItem(page);
  await item.getByRole('button', { name: language === 'en' ? 'Add an image' : 'Ajouter une image' }).click();
  await expect(item.getByRole('alert')).toHaveText(SAID[language]);
  await page.screenshot({ path: test.info().outputPath(`no-dialog-${language}-${theme}.png`) });
});

test('a statement dropped on the import screen says that files are chosen in the desktop window', async ({ page }) => {
  const checks: string[] = [];
  page.on('request', (request) => {
    const command = new URL(request.url()).pathname.match(/^\/api\/invoke\/(.+)$/)?.[1];
    if (command && ['validate_cc_file', 'import_cc_statement'].includes(command)) checks.push(command);
  });
  await page.goto(app.url);
  // Files dragged over the screen, as a file manager would: the drop target, then the drop.
  const drag = () =>
    page.evaluateHandle(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['%PDF-1.4'], 'March statement.pdf', { type: 'application/pdf' }));
      return transfer;
    });
  const looks = [
    { language: 'fr', theme: 'dark', width: 900, hint: 'Ou déposez le fichier n’importe où sur cet écran.', over: 'Déposez un relevé ici' },
    { language: 'en', theme: 'light', width: 1280, hint: 'Or drop the file anywhere on this screen.', over: 'Drop a statement here' },
  ] as const;
  for (const { language, theme, width, hint, over } of looks) {
    await startsIn(page, language, theme);
    await page.setViewportSize({ width, height: 800 });
    await page.goto(`${app.origin}/import`);
    const target = page.getByTestId('import-drop-target');
    await expect(target.getByText(hint)).toBeVisible();
    const dataTransfer = await drag();
    await target.dispatchEvent('dragenter', { dataTransfer });
    await expect(target.getByText(over)).toBeVisible();
    await expect(target).toHaveClass(/import__drop--over/);
    await page.screenshot({ path: test.info().outputPath(`import-drop-${language}-${theme}-${width}.png`) });
    await expectNoSeriousAxeViolations(page);

    await target.dispatchEvent('dragover', { dataTransfer });
    await target.dispatchEvent('drop', { dataTransfer });
    await expect(page.locator('#import-file-error')).toHaveText(SAID[language]);
    await expect(target.getByText(hint)).toBeVisible();
    await expect(target).not.toHaveClass(/import__drop--over/);
    await page.screenshot({ path: test.info().outputPath(`import-drop-refused-${language}-${theme}-${width}.png`) });
  }
  // The page was not navigated to the file, and nothing was asked of the backend.
  expect(new URL(page.url()).pathname).toBe('/import');
  expect(checks).toEqual([]);
});
