import { mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { startApp, type RunningApp } from './support/app';
import { expectNoSeriousAxeViolations } from './support/axe';
import { call, passGuards } from './support/backend';
import { testInEveryLook } from './support/spec';

// The backend's file dialogs answer from this list, in order.
let files: string;
let app: RunningApp;

const backupPath = () => path.join(files, 'before.db');
const templateChosen = () => path.join(files, 'plan');
const templatePath = () => path.join(files, 'plan.json');
const newerTemplate = () => path.join(files, 'newer.json');

test.beforeAll(async () => {
  files = await mkdtemp(path.join(tmpdir(), 'tavio-e2e-files-'));
  const answers = path.join(files, 'answers.json');
  await writeFile(answers, JSON.stringify([backupPath(), backupPath(), templateChosen(), templatePath(), newerTemplate()]));
  await writeFile(newerTemplate(), JSON.stringify({ format_version: 2, name: 'From the future', groups: [] }));
  app = await startApp({ env: { TAVIO_DIALOG_ANSWERS: answers } });
  await passGuards(app);
  const applied = await call(app, 'apply_system_template', { template_id: 'canadian-starter' });
  expect(applied.ok).toBe(true);
});

test.afterAll(async () => {
  await app?.stop();
  if (files) await rm(files, { recursive: true, force: true });
});

const group = (page: Page, name: string) => page.getByRole('region', { name });

async function groupNames(a: RunningApp): Promise<string[]> {
  const { ok, value } = await call(a, 'get_budget_groups');
  expect(ok).toBe(true);
  return (value as { name: string }[]).map((g) => g.name);
}

test('backs up, restores, and moves a budget through a template file', async ({ page }) => {
  await page.goto(`${app.url.replace(/\/#/, '/settings/ai-provider?section=data#')}`);
  await expect(page.getByRole('heading', { level: 2, name: 'Your data' })).toBeVisible();

  const backup = group(page, 'Backup');
  await backup.getByRole('button', { name: 'Save a backup' }).click();
  await expect(backup.getByRole('status')).toHaveText(`Backup saved to ${backupPath()}`);
  expect((await stat(backupPath())).size).toBeGreaterThan(0);

  // A change after the backup goes away with the restore.
  expect((await call(app, 'create_budget_group', { name: 'After the backup' })).ok).toBe(true);
  const restore = group(page, 'Restore');
  await restore.getByRole('button', { name: 'Restore from a backup' }).click();
  const confirm = page.getByRole('dialog', { name: 'This replaces your current data' });
  await confirm.getByRole('button', { name: 'Restore from a backup' }).click();
  await expect(restore.getByRole('status')).toHaveText('Database restored');
  expect(await groupNames(app)).toEqual(['Housing', 'Transportation', 'Living', 'Savings']);

  const templates = group(page, 'Budget templates');
  await templates.getByRole('button', { name: 'Export budget' }).click();
  await expect(templates.getByRole('status')).toHaveText(`Template saved to ${templatePath()}`);
  const written = JSON.parse(await readFile(templatePath(), 'utf8'));
  expect(written.groups.map((g: { name: string }) => g.name)).toEqual(['Housing', 'Transportation', 'Living', 'Savings']);

  await templates.getByRole('button', { name: 'Import template' }).click();
  await expect(templates.getByRole('status').last()).toHaveText(
    'Your budget already has every category in that file. Nothing was added.',
  );
  await templates.getByRole('button', { name: 'Import template' }).click();
  await expect(templates.getByRole('alert')).toContainText(
    'This template was created with a newer version of Tavio. Please update the app.',
  );

  await expectNoSeriousAxeViolations(page);
});

testInEveryLook('the section reads well', 60_000, async (page, language, theme) => {
  // Another address first: the same one again would only move to its fragment, not load anew.
  await page.goto(app.origin);
  await page.goto(`${app.url.replace(/\/#/, '/settings/ai-provider?section=data#')}`);
  await expect(page.locator('html')).toHaveClass(theme);
  await expect(page.locator('.settings__section h2')).toHaveText(language === 'en' ? 'Your data' : 'Vos données');
  await page.screenshot({ path: test.info().outputPath(`your-data-${language}-${theme}.png`), fullPage: true });
  await expectNoSeriousAxeViolations(page);
});

test('the danger zone empties the profile and restarts the application', async ({ page }) => {
  await page.goto(`${app.url.replace(/\/#/, '/settings/ai-provider?section=data#')}`);
  const danger = group(page, 'Danger zone');
  await expect(danger.getByText('What gets deleted')).toBeVisible();
  await danger.getByRole('button', { name: 'Delete all data' }).click();
  const dialog = page.getByRole('dialog', { name: 'Delete all data?' });
  const confirm = dialog.getByRole('button', { name: 'Delete everything' });
  await expect(confirm).toBeDisabled();
  await dialog.getByLabel('Type DELETE to confirm.').fill('DELETE');
  await expectNoSeriousAxeViolations(page);
  await confirm.click();

  // The same process starts again and listens anew.
  const listening = () => app.output().match(/Tavio is listening on http:\/\/127\.0\.0\.1:(\d+)\/#token=(\S+)/g) ?? [];
  await expect.poll(() => listening().length, { timeout: 20_000 }).toBe(2);
  const [, port, token] = /:(\d+)\/#token=(\S+)/.exec(listening()[1]!)!;
  const restarted: RunningApp = { ...app, origin: `http://127.0.0.1:${port}`, token: token! };
  expect(await groupNames(restarted)).toEqual([]);
});
